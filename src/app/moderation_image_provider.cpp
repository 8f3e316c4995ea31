/*
 * Turns the id of an image request into a row and answers with the model's thumbnail for it.
 */
#include "app/moderation_image_provider.h"

ModerationImageProvider::ModerationImageProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}

ModerationImageProvider::ModerationImageProvider(ModerationStreamListModel* model)
    : QQuickImageProvider(QQuickImageProvider::Image), model_(model)
{
}

QImage ModerationImageProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize)
{
    Q_UNUSED(requestedSize)
    bool number = false;
    // toInt accepts a minus sign, so "-1" stays row -1 and thumbnailAt answers it with a null
    // image.
    int row = id.toInt(&number);
    if (!number)
        row = 0;
    ModerationStreamListModel* model = model_.data();
    const QImage image = model ? model->thumbnailAt(row) : QImage();
    if (size)
        *size = image.size();
    return image;
}
