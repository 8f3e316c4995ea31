/*
 * Keeps a picture and a transparent layer of the same size, and merges them only when painting or
 * reading back. A stroke grows as two parallel paths, one in item coordinates for display and one
 * in picture pixels for the layer. addStartPoint() creates both, addPoint() extends them, and
 * finishStroke() draws the second into the layer before dropping both. Conversion between the two
 * spaces rests on the rectangle from updatePaintedGeometry(), which has to run again whenever the
 * picture or the item's size changes.
 */
#include "app/items/annotation.h"

#include <QPainter>
#include <QQuickImageProvider>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QUrl>
#include <algorithm>
#include <cmath>

#include "foundation/applog/ic_logger_model.h"

namespace {
const QString kPhotoPrefix = QStringLiteral("image://photo/");
const QString kFilePrefix = QStringLiteral("file://");
}  // namespace

Annotation::Annotation(QQuickItem* parent) : QQuickPaintedItem(parent), pen_(penColor_) {
  // The layer is drawn in software either way: an image target works with
  // every scene-graph back end, the OpenGL one and the software one alike.
  setRenderTarget(QQuickPaintedItem::Image);
  setAntialiasing(true);
}

Annotation::~Annotation() = default;

void Annotation::setSource(const QString& source) {
  ICLoggerModel::mpInstance()->mpGetStream(0) << "Annotation::setSource";
  source_ = source;
  // A new picture ends any stroke drawn on the old one.
  path_.reset();
  scaledPath_.reset();
  const QSize oldSize = sourceImage_.size();

  if (source.startsWith(kPhotoPrefix) && photoSource_ != nullptr) {
    QSize reported;
    sourceImage_ = photoSource_->requestImage(source.mid(kPhotoPrefix.size()), &reported, QSize());
  } else {
    if (source.contains(kFilePrefix)) {
      // A URL's path may be percent-encoded; a plain cut would keep "%20".
      source_ = source.startsWith(kFilePrefix) ? QUrl(source).toLocalFile() : source_.mid(kFilePrefix.size());
    }
    sourceImage_ = QImage(source_);
    if (sourceImage_.isNull()) {
      ICLoggerModel::mpInstance()->mpGetStream(3) << "Annotation::setSource" << "failed to load file "
                                                  << source;
    }
  }

  // A 4000x3000 picture is limited by its height (1080 / 3000 = 0.36) and becomes 1440x1080.
  // Strokes, crop rectangles and sourceSize all refer to these reduced pixels.
  if (sourceImage_.width() > kMaxWidth || sourceImage_.height() > kMaxHeight) {
    sourceImage_ = sourceImage_.scaled(kMaxWidth, kMaxHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  }
  if (sourceImage_.isNull()) {
    drawImage_ = QImage();
  } else {
    drawImage_ = QImage(sourceImage_.size(), QImage::Format_ARGB32);
    // A new QImage has uninitialised pixels, so the layer must be cleared before it is shown.
    drawImage_.fill(Qt::transparent);
  }

  // Runs before the two source signals, so their handlers find a painted rectangle that fits the
  // new picture.
  updatePaintedGeometry();
  if (sourceImage_.size() != oldSize) emit sourceSizeChanged(sourceImage_.size());
  update();
  emit sourceChanged();
}

void Annotation::setPenColor(const QColor& color) {
  if (color == penColor_) return;
  penColor_ = color;
  pen_.setColor(color);
  emit penColorChanged(color);
}

void Annotation::setEnableDraw(bool enable) {
  ICLoggerModel::mpInstance()->mpGetStream(0) << "Annotation::setEnableDraw";
  enableDraw_ = enable;
}

void Annotation::setDrawType(DrawType type) {
  if (type == drawType_) return;
  drawType_ = type;
  emit drawTypeChanged(type);
}

// Example: a 1920x1080 picture painted 960 wide from x = 20 has a factor of 2, so item x 120
// becomes pixel (120 - 20) * 2 = 200. A painted size of zero gives factor 0 instead of a division
// by zero.
QPointF Annotation::toPicture(const QPointF& p) const {
  // Factors in single precision, as the stored strokes have always been.
  const float fx = paintedWidth_ > 0 ? float(sourceImage_.width()) / float(paintedWidth_) : 0.0f;
  const float fy = paintedHeight_ > 0 ? float(sourceImage_.height()) / float(paintedHeight_) : 0.0f;
  return QPointF((p.x() - paintedLeft_) * fx, (p.y() - paintedTop_) * fy);
}

bool Annotation::insidePainted(const QPointF& p) const {
  return !(p.x() < paintedLeft_ || p.y() < paintedTop_ || p.x() > paintedLeft_ + paintedWidth_ ||
           p.y() > paintedTop_ + paintedHeight_);
}

QPointF Annotation::clampToPainted(const QPointF& p) const {
  return QPointF(std::clamp(p.x(), paintedLeft_, paintedLeft_ + paintedWidth_),
                 std::clamp(p.y(), paintedTop_, paintedTop_ + paintedHeight_));
}

void Annotation::addStartPoint(const QPointF& point) {
  // A press outside the picture creates no paths, and without them the moves and the release that
  // follow do nothing.
  if (sourceImage_.isNull() || !insidePainted(point)) return;
  path_ = std::make_unique<QPainterPath>();
  scaledPath_ = std::make_unique<QPainterPath>();
  path_->moveTo(point);
  scaledPath_->moveTo(toPicture(point));
  lastPoint_ = point;
}

void Annotation::addPoint(const QPointF& point) {
  if (!scaledPath_) return;
  if (point.x() - lastPoint_.x() == 0 || point.y() - lastPoint_.y() == 0) return;
  const QPointF p = clampToPainted(point);
  // The curve ends halfway and uses the last point as its control point. From (10,10) to (20,30)
  // it ends at (15,20), and the next curve starts there with (20,30) as control. Both run in the
  // same direction at the join, so the stroke has no corner.
  const QPointF mid = (lastPoint_ + p) / 2;
  path_->quadTo(lastPoint_, mid);
  scaledPath_->quadTo(toPicture(lastPoint_), toPicture(mid));
  const QPointF previous = lastPoint_;
  lastPoint_ = p;
  // paint() shows no live eraser stroke, so the layer is cleared during the move. The whole path
  // is drawn again each time, which is harmless because cleared pixels stay clear.
  if (drawType_ == ERASER) updateImage();

  // Repaint around the new segment, wide enough for the broader eraser.
  const double scale = sourceImage_.width() > 0 ? paintedWidth_ / sourceImage_.width() : 1.0;
  // The eraser width is in picture pixels and the area in item pixels: at scale 0.5 the margin is
  // 40 * 0.5 + 2 = 22.
  const double margin = kEraserWidth * scale + 2;
  const QRectF area = QRectF(previous, p).normalized().adjusted(-margin, -margin, margin, margin);
  update(area.toAlignedRect());
}

void Annotation::finishStroke(const QPointF& point) {
  if (!scaledPath_) return;
  const QPointF p = clampToPainted(point);
  // Ends at the release point itself, not at a midpoint, so the stroke reaches the pointer.
  path_->quadTo(lastPoint_, p);
  scaledPath_->quadTo(toPicture(lastPoint_), toPicture(p));
  lastPoint_ = p;
  // Must come before the resets, since updateImage() returns at once without a path.
  updateImage();
  path_.reset();
  scaledPath_.reset();
  update();
}

void Annotation::updateImage() {
  if (!scaledPath_ || drawImage_.isNull()) return;
  ICLoggerModel::mpInstance()->mpGetStream(0) << "Annotation::updateImage";
  QPainter painter(&drawImage_);
  if (drawType_ == ERASER) {
    // Clear makes the covered pixels transparent whatever the pen's colour, so the picture shows
    // through again.
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    pen_.setColor(QColor(0, 0, 0, 255));
    pen_.setWidth(kEraserWidth);
    pen_.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen_);
  } else {
    // Source replaces what lies under the stroke, so a translucent colour does not build up over
    // earlier strokes.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(QBrush(penColor_), kPenWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  }
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(*scaledPath_);
  // Ended before the signal, so a handler that reads the layer finds no painter active on it.
  painter.end();
  emit imageUpdated();
}

QImage Annotation::getCropImage(const QRect& rect) const {
  if (sourceImage_.isNull()) return QImage();
  // Painting needs a format QPainter can draw on (an indexed PNG cannot be).
  QImage merged = (rect.isNull() ? sourceImage_ : sourceImage_.copy(rect)).convertToFormat(QImage::Format_ARGB32);
  // Painting detaches the copy from shared data, so sourceImage_ stays unchanged even when no
  // conversion was needed.
  QPainter painter(&merged);
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  // Picture and layer have the same size, so one rectangle cuts matching parts from both.
  painter.drawImage(0, 0, rect.isNull() ? drawImage_ : drawImage_.copy(rect));
  painter.end();
  return merged;
}

void Annotation::mousePressEvent(double x, double y) {
  if (!isEnabled()) return;
  addStartPoint(QPointF(x, y));
}

void Annotation::mouseMoveEvent(double x, double y) {
  if (!isEnabled()) return;
  addPoint(QPointF(x, y));
}

void Annotation::mouseReleaseEvent(double x, double y) {
  if (!isEnabled()) return;
  finishStroke(QPointF(x, y));
}

void Annotation::geometryChanged(const QRectF& newGeometry, const QRectF& oldGeometry) {
  QQuickPaintedItem::geometryChanged(newGeometry, oldGeometry);
  // The painted rectangle is relative to the item's own origin, so moving the item does not change
  // it.
  if (newGeometry.size() != oldGeometry.size()) updatePaintedGeometry();
}

void Annotation::updatePaintedGeometry() {
  // These zeros remain when there is no picture or the item has no area, and paint() then draws
  // nothing.
  double w = 0, h = 0, left = 0, top = 0;
  if (!sourceImage_.isNull() && width() > 0 && height() > 0) {
    const double imageRatio = double(sourceImage_.width()) / sourceImage_.height();
    // A 1920x1080 picture in a 1000x1000 item takes the second branch: width 1000, height 562.5
    // and top (1000 - 562.5) / 2 = 218.75.
    if (width() / height() >= imageRatio) {
      h = height();
      w = h * imageRatio;
    } else {
      w = width();
      h = w / imageRatio;
    }
    left = (width() - w) / 2;
    top = (height() - h) / 2;
  }
  paintedLeft_ = left;
  paintedTop_ = top;
  if (w != paintedWidth_) {
    paintedWidth_ = w;
    emit paintedWidthChanged(w);
  }
  if (h != paintedHeight_) {
    paintedHeight_ = h;
    emit paintedHeightChanged(h);
  }
}

void Annotation::paint(QPainter* painter) {
  if (sourceImage_.isNull() || paintedWidth_ <= 0) return;
  painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
  const QRectF target(paintedLeft_, paintedTop_, paintedWidth_, paintedHeight_);
  painter->drawImage(target, sourceImage_);
  painter->drawImage(target, drawImage_);
  // A pen stroke reaches the layer on release; until then it is shown here.
  if (path_ && drawType_ == PEN) {
    // Scaling the pen keeps the preview as wide as the finished stroke: at scale 0.5 the 20
    // picture pixels are 10 item pixels.
    const double scale = paintedWidth_ / sourceImage_.width();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(QPen(QBrush(penColor_), kPenWidth * scale, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(*path_);
  }
}
