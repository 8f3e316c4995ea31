#pragma once
// "image://thumbnails/<row>": the latest thumbnail of the moderated stream in
// that row of the moderation list, at its own size (the QML scales it). A
// row that is not a number counts as row 0; a row outside the list gives a
// null image.

#include <QPointer>
#include <QQuickImageProvider>

#include "app/moderation_stream_list_model.h"

class ModerationImageProvider : public QQuickImageProvider {
public:
    ModerationImageProvider();
    explicit ModerationImageProvider(ModerationStreamListModel* model);

    // The model may go first: its rows then read as empty.
    void setModel(ModerationStreamListModel* model) { model_ = model; }

    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;

private:
    QPointer<ModerationStreamListModel> model_;
};
