#pragma once
// Shows a picture handed over by pointer (a receiver's screen), fitted into
// its parent item with the picture's aspect ratio.
#include <QImage>
#include <QQuickPaintedItem>
#include <QRect>

class ReceiverImage : public QQuickPaintedItem {
  Q_OBJECT

 public:
  explicit ReceiverImage(QQuickItem* parent = nullptr);
  ~ReceiverImage() override;

  void paint(QPainter* painter) override;

  const QImage* currentImage() const { return image_; }

 public slots:
  // Takes the image over (it is freed with the next one or with the item);
  // a null pointer keeps the current image.
  void OnRefreshImage(QImage* image);
  // Fits the item into its parent with the rectangle's aspect ratio.
  void OnChangeRect(QRect rect);

 protected:
  void itemChange(ItemChange change, const ItemChangeData& value) override;

 private:
  void chooseRenderTarget(QQuickWindow* window);

  QImage* image_;
};
