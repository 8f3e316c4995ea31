#pragma once
// The streams a moderator sees ("moderationStreamListModel"), in the order
// the receiver announced them. The model owns its streams: a stream goes
// when its row is removed, when the model is cleared and with the model.
//
// The thumbnails are also kept for the image provider, which the QML engine
// may call from its image-loading thread: thumbnailAt reads them under a
// lock, while everything else runs on the model's (the main) thread.

#include <QAbstractListModel>
#include <QImage>
#include <QList>
#include <QMutex>
#include <QVariantMap>

class ModerationStream;

class ModerationStreamListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Roles {
        ClientIdRole = Qt::UserRole + 1,
        StreamIdRole,
        NameRole,
        ThumbnailRole,
        StatusRole,
        DisplayModeRole,
    };

    explicit ModerationStreamListModel(QObject* parent = nullptr);
    ~ModerationStreamListModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The row as a map of the six role names; empty outside the list.
    Q_INVOKABLE QVariantMap get(int row) const;

    void clear();
    // False for a row outside the list.
    bool removeStream(int row);
    QList<ModerationStream*> streams() const { return streams_; }
    // The latest thumbnail of the stream in a row (null when none or
    // outside the list); any thread.
    QImage thumbnailAt(int row) const;

public slots:
    // Takes the stream (a null one is ignored).
    void appendStream(ModerationStream* stream);
    // Removes every stream with this id.
    void removeStreamByStreamID(int streamID);
    // The first stream with this id: its thumbnail, its status and display mode.
    void refreshStreamThumbnail(int streamID, QImage image);
    void refreshSingleStreamStatus(int streamID, int status, int layoutState);

private:
    int rowOf(int streamID) const;
    void syncThumbnails();

    QList<ModerationStream*> streams_;
    mutable QMutex thumbnailLock_;
    QList<QImage> thumbnails_;
};
