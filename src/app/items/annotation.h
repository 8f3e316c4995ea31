#pragma once
// A drawing layer over a picture: freehand pen strokes or an eraser drawn
// with the mouse, read back merged into the picture, whole or cropped.
//
// The picture is shown fitted into the item with its aspect ratio kept and
// centred; paintedLeft/Top/Width/Height say where. Strokes are kept in
// picture pixels, so the result does not depend on the item's size.
#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QPen>
#include <QPointF>
#include <QQuickPaintedItem>
#include <QRect>
#include <QSize>
#include <memory>

class QQuickImageProvider;

class Annotation : public QQuickPaintedItem {
  Q_OBJECT
  Q_PROPERTY(QString source READ source WRITE setSource)
  Q_PROPERTY(QImage image READ image)
  Q_PROPERTY(QColor penColor READ penColor WRITE setPenColor NOTIFY penColorChanged)
  Q_PROPERTY(bool enableDraw READ enableDraw WRITE setEnableDraw NOTIFY enableDrawChanged)
  Q_PROPERTY(double paintedWidth READ paintedWidth NOTIFY paintedWidthChanged)
  Q_PROPERTY(double paintedHeight READ paintedHeight NOTIFY paintedHeightChanged)
  Q_PROPERTY(QSize sourceSize READ sourceSize NOTIFY sourceSizeChanged)
  Q_PROPERTY(DrawType drawType READ drawType WRITE setDrawType NOTIFY drawTypeChanged)

 public:
  enum DrawType { PEN = 0, ERASER = 1 };
  Q_ENUM(DrawType)

  static constexpr int kMaxWidth = 1920;
  static constexpr int kMaxHeight = 1080;
  static constexpr int kPenWidth = 20;
  static constexpr int kEraserWidth = 40;

  explicit Annotation(QQuickItem* parent = nullptr);
  ~Annotation() override;

  QString source() const { return source_; }
  void setSource(const QString& source);
  QImage image() const { return getCropImage(); }
  QColor penColor() const { return penColor_; }
  void setPenColor(const QColor& color);
  bool enableDraw() const { return enableDraw_; }
  void setEnableDraw(bool enable);
  double paintedWidth() const { return paintedWidth_; }
  double paintedHeight() const { return paintedHeight_; }
  QSize sourceSize() const { return sourceImage_.size(); }
  DrawType drawType() const { return drawType_; }
  void setDrawType(DrawType type);

  // The object behind "image://photo/<id>" sources; not owned, may be null.
  void setPhotoImageSource(QQuickImageProvider* provider) { photoSource_ = provider; }

  Q_INVOKABLE void addStartPoint(const QPointF& point);
  Q_INVOKABLE void addPoint(const QPointF& point);
  // The picture with the drawing merged in; a null rectangle means all of it.
  Q_INVOKABLE QImage getCropImage(const QRect& rect = QRect()) const;

  // Mouse entry points for the QML (coordinates in item space). They hide the
  // event handlers of the same name, which the item does not use.
  using QQuickPaintedItem::mouseMoveEvent;
  using QQuickPaintedItem::mousePressEvent;
  using QQuickPaintedItem::mouseReleaseEvent;
  Q_INVOKABLE void mousePressEvent(double x, double y);
  Q_INVOKABLE void mouseMoveEvent(double x, double y);
  Q_INVOKABLE void mouseReleaseEvent(double x, double y);

  void paint(QPainter* painter) override;

  // A copy of the drawing layer (for tests and callers that keep it apart).
  QImage drawLayer() const { return drawImage_; }
  bool isStroking() const { return scaledPath_ != nullptr; }

 signals:
  void penColorChanged(QColor color);
  void imageUpdated();
  void enableDrawChanged(bool enable);
  void paintedWidthChanged(double width);
  void paintedHeightChanged(double height);
  void sourceChanged();
  void sourceSizeChanged(QSize size);
  void drawTypeChanged(DrawType type);

 protected:
  void geometryChanged(const QRectF& newGeometry, const QRectF& oldGeometry) override;

 private:
  QPointF toPicture(const QPointF& itemPoint) const;
  QPointF clampToPainted(const QPointF& itemPoint) const;
  bool insidePainted(const QPointF& itemPoint) const;
  void updatePaintedGeometry();
  void updateImage();
  void finishStroke(const QPointF& point);

  QImage sourceImage_;
  QImage drawImage_;
  QString source_;
  QColor penColor_{Qt::red};
  QPointF lastPoint_;
  std::unique_ptr<QPainterPath> scaledPath_;
  std::unique_ptr<QPainterPath> path_;
  QPen pen_;
  bool enableDraw_ = true;
  DrawType drawType_ = PEN;
  double paintedWidth_ = 0;
  double paintedHeight_ = 0;
  double paintedLeft_ = 0;
  double paintedTop_ = 0;
  QQuickImageProvider* photoSource_ = nullptr;
};
