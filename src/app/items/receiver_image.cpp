/*
 * Paints an owned picture stretched over the whole item, while the item itself is sized to keep a
 * given shape inside its parent. Two slots work independently: OnRefreshImage swaps the picture
 * and schedules a repaint, and OnChangeRect sets the size that paint() later fills. The render
 * target is first chosen from the backend's name and chosen again once a window can tell its real
 * graphics API.
 */
#include "app/items/receiver_image.h"

#include <QPainter>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <cmath>

#include "foundation/applog/ic_logger_model.h"

ReceiverImage::ReceiverImage(QQuickItem* parent)
    : QQuickPaintedItem(parent),
      image_(new QImage(QSize(int(width()), int(height())), QImage::Format_RGB16)) {
  chooseRenderTarget(nullptr);
}

ReceiverImage::~ReceiverImage() { delete image_; }

void ReceiverImage::chooseRenderTarget(QQuickWindow* window) {
  // A framebuffer object needs OpenGL; the software scene graph paints
  // into an image instead.
  bool openGL = QQuickWindow::sceneGraphBackend().isEmpty() ||
                QQuickWindow::sceneGraphBackend() == QLatin1String("opengl");
  if (window != nullptr && window->rendererInterface() != nullptr) {
    openGL = window->rendererInterface()->graphicsApi() == QSGRendererInterface::OpenGL;
  }
  setRenderTarget(openGL ? QQuickPaintedItem::FramebufferObject : QQuickPaintedItem::Image);
}

void ReceiverImage::itemChange(ItemChange change, const ItemChangeData& value) {
  // The window is null when the item leaves its scene; the earlier choice then stays.
  if (change == ItemSceneChange && value.window != nullptr) chooseRenderTarget(value.window);
  QQuickPaintedItem::itemChange(change, value);
}

void ReceiverImage::OnRefreshImage(QImage* image) {
  if (image == nullptr) return;
  ICLoggerModel::mpInstance()->mpGetStream(0) << "[ReceiverImageProvider::refreshImage]";
  // If the current pointer comes again, deleting it would leave image_ dangling for paint().
  if (image != image_) {
    delete image_;
    image_ = image;
  }
  update();
}

void ReceiverImage::OnChangeRect(QRect rect) {
  QQuickItem* parent = parentItem();
  if (parent == nullptr) return;
  // QRect::right() is left() + width - 1, hence the + 1; doubles keep extreme coordinates from
  // overflowing int.
  const double rectWidth = double(rect.right()) - rect.left() + 1;
  const double rectHeight = double(rect.bottom()) - rect.top() + 1;
  // The rectangle comes from the receiver: an empty or inverted one has no
  // aspect ratio to follow.
  if (rectWidth <= 0 || rectHeight <= 0) return;
  const double ratio = rectWidth / rectHeight;
  const double parentRatio = parent->width() / parent->height();
  // The tighter side decides: for a 1600x900 parent (1.78) and a 1024x768 rectangle (1.33) the
  // height becomes 900 and the width 1200.
  if (parentRatio >= ratio) {
    setHeight(parent->height());
    setWidth(parent->height() * ratio);
  } else {
    setWidth(parent->width());
    setHeight(parent->width() / ratio);
  }
}

void ReceiverImage::paint(QPainter* painter) {
  if (image_ == nullptr || image_->isNull()) return;
  ICLoggerModel::mpInstance()->mpGetStream(0) << "[ReceiverImageProvider::paint]";
  painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
  painter->drawImage(QRectF(0, 0, width(), height()), *image_);
}
