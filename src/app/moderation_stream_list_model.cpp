/*
 * Keeps the streams as rows, plus a second list of their thumbnails that another thread can read
 * without touching the streams. A change to the rows or to a thumbnail first alters streams_, then
 * rebuilds that list with syncThumbnails and only then emits the closing model signal, so a view
 * reacting to it finds the new image at its row. Updates name a stream by its id, which rowOf
 * turns into a row.
 */
#include "app/moderation_stream_list_model.h"

#include "app/moderation_stream.h"

#include <QMutexLocker>

ModerationStreamListModel::ModerationStreamListModel(QObject* parent) : QAbstractListModel(parent) {}

ModerationStreamListModel::~ModerationStreamListModel()
{
    qDeleteAll(streams_);
}

int ModerationStreamListModel::rowCount(const QModelIndex& parent) const
{
    // Only the invisible root has rows; a stream has no children.
    if (parent.isValid())
        return 0;
    return streams_.size();
}

QVariant ModerationStreamListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= streams_.size())
        return QVariant();
    const ModerationStream* stream = streams_.at(index.row());
    switch (role) {
    case ClientIdRole: return stream->clientID;
    case StreamIdRole: return stream->streamID;
    case NameRole: return stream->name;
    // No thumbnail yet reads as nothing (undefined in QML), so that the
    // view does not ask the image provider for a picture it cannot give.
    case ThumbnailRole: return stream->thumbnail.isNull() ? QVariant() : QVariant(stream->thumbnail);
    case StatusRole: return stream->status;
    case DisplayModeRole: return stream->displayMode;
    default: return QVariant();
    }
}

QHash<int, QByteArray> ModerationStreamListModel::roleNames() const
{
    return {{ClientIdRole, "clientID"}, {StreamIdRole, "streamID"}, {NameRole, "name"},
            {ThumbnailRole, "thumbnail"}, {StatusRole, "status"}, {DisplayModeRole, "displayMode"}};
}

QVariantMap ModerationStreamListModel::get(int row) const
{
    QVariantMap map;
    // Outside the list this index is invalid and data() answers each role with an invalid value,
    // so the map still has its six keys.
    const QModelIndex at = index(row, 0);
    const QHash<int, QByteArray> roles = roleNames();
    for (auto it = roles.constBegin(); it != roles.constEnd(); ++it)
        map.insert(QString::fromLatin1(it.value()), data(at, it.key()));
    return map;
}

QImage ModerationStreamListModel::thumbnailAt(int row) const
{
    QMutexLocker locker(&thumbnailLock_);
    // The copy shares its pixels by reference count, so it stays valid after the lock is released
    // and the row changes.
    return row >= 0 && row < thumbnails_.size() ? thumbnails_.at(row) : QImage();
}

void ModerationStreamListModel::syncThumbnails()
{
    QList<QImage> images;
    images.reserve(streams_.size());
    for (const ModerationStream* stream : qAsConst(streams_))
        images.append(stream->thumbnail);
    // The images are gathered before locking, so a reader waits only for the swap. As locker is
    // declared after images, it unlocks first, and the old list is released outside the lock.
    QMutexLocker locker(&thumbnailLock_);
    thumbnails_.swap(images);
}

void ModerationStreamListModel::appendStream(ModerationStream* stream)
{
    if (!stream)
        return;
    // The new row is the size before the append: with three streams, row 3.
    const int row = streams_.size();
    beginInsertRows(QModelIndex(), row, row);
    streams_.append(stream);
    syncThumbnails();
    endInsertRows();
}

bool ModerationStreamListModel::removeStream(int row)
{
    if (row < 0 || row >= streams_.size())
        return false;
    beginRemoveRows(QModelIndex(), row, row);
    // Later rows move up by one, so the thumbnails must be rebuilt to match.
    ModerationStream* stream = streams_.takeAt(row);
    syncThumbnails();
    endRemoveRows();
    // Views may still use the row until endRemoveRows, so the stream is deleted after it.
    delete stream;
    return true;
}

void ModerationStreamListModel::removeStreamByStreamID(int streamID)
{
    // Runs backwards because a removal shifts the rows behind it: with ids 7, 7, 5, going forwards
    // would skip the second 7.
    for (int row = streams_.size() - 1; row >= 0; --row)
        if (streams_.at(row)->streamID == streamID)
            removeStream(row);
}

void ModerationStreamListModel::clear()
{
    beginResetModel();
    // Holds the pointers so that the streams outlive the reset.
    const QList<ModerationStream*> gone = streams_;
    streams_.clear();
    syncThumbnails();
    endResetModel();
    qDeleteAll(gone);
}

int ModerationStreamListModel::rowOf(int streamID) const
{
    for (int row = 0; row < streams_.size(); ++row)
        if (streams_.at(row)->streamID == streamID)
            return row;
    return -1;
}

void ModerationStreamListModel::refreshStreamThumbnail(int streamID, QImage image)
{
    const int row = rowOf(streamID);
    if (row < 0)
        return;
    streams_.at(row)->thumbnail = image;
    syncThumbnails();
    const QModelIndex at = index(row, 0);
    emit dataChanged(at, at);
}

void ModerationStreamListModel::refreshSingleStreamStatus(int streamID, int status, int layoutState)
{
    const int row = rowOf(streamID);
    if (row < 0)
        return;
    streams_.at(row)->status = status;
    streams_.at(row)->displayMode = layoutState;
    // No syncThumbnails here, as the image is unchanged.
    const QModelIndex at = index(row, 0);
    emit dataChanged(at, at);
}
