// The painted items: the annotation layer's sources, strokes and crops, and
// the receiver image's fitting and hand-over of pictures.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QQuickImageProvider>
#include <QTemporaryDir>
#include <QUrl>

#include "app/items/annotation.h"
#include "app/items/receiver_image.h"
#include "gui_app.h"

namespace {

QString writeImage(const QTemporaryDir& dir, const QString& name, int width, int height, QColor color) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(color);
  const QString path = dir.filePath(name);
  EXPECT_TRUE(image.save(path));
  return path;
}

class AnnotationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui_test::guiApp();
    ASSERT_TRUE(dir_.isValid());
  }
  // A 400 x 200 white picture shown at twice its size (item 800 x 400), so
  // item coordinates are picture pixels times two.
  void loadWhitePicture() {
    annotation_.setSize(QSizeF(800, 400));
    annotation_.setSource(writeImage(dir_, "white.png", 400, 200, Qt::white));
    ASSERT_EQ(annotation_.sourceSize(), QSize(400, 200));
    ASSERT_DOUBLE_EQ(annotation_.paintedWidth(), 800);
    ASSERT_DOUBLE_EQ(annotation_.paintedHeight(), 400);
  }
  // A horizontal stroke across the middle, left to right, in item space; the
  // moves rise by a pixel each so that no step is flat in either direction.
  void strokeAcross(bool release) {
    annotation_.mousePressEvent(100, 200);
    for (int x = 140; x <= 700; x += 40) annotation_.mouseMoveEvent(x, 200 + (x / 40) % 2);
    if (release) annotation_.mouseReleaseEvent(700, 200);
  }
  int alphaAt(int x, int y) const { return annotation_.drawLayer().pixelColor(x, y).alpha(); }

  QTemporaryDir dir_;
  Annotation annotation_;
};

struct ScaleCase {
  int width, height;
  QSize expected;
};
class AnnotationScaleTest : public AnnotationTest, public ::testing::WithParamInterface<ScaleCase> {};

TEST_P(AnnotationScaleTest, PicturesLargerThanFullHdAreFittedIntoIt) {
  const ScaleCase c = GetParam();
  annotation_.setSource(writeImage(dir_, "picture.png", c.width, c.height, Qt::blue));
  EXPECT_EQ(annotation_.sourceSize(), c.expected);
  EXPECT_EQ(annotation_.drawLayer().size(), c.expected);
  EXPECT_EQ(annotation_.drawLayer().format(), QImage::Format_ARGB32);
  EXPECT_EQ(annotation_.image().size(), c.expected);
}
INSTANTIATE_TEST_SUITE_P(Sizes, AnnotationScaleTest,
                         ::testing::Values(ScaleCase{3840, 2160, QSize(1920, 1080)},
                                           ScaleCase{1000, 2000, QSize(540, 1080)},
                                           ScaleCase{1920, 1080, QSize(1920, 1080)},
                                           ScaleCase{640, 480, QSize(640, 480)}));

TEST_F(AnnotationTest, PenStrokeReachesTheLayerOnlyOnRelease) {
  loadWhitePicture();
  annotation_.setPenColor(QColor(255, 0, 0));
  strokeAcross(false);
  EXPECT_TRUE(annotation_.isStroking());
  EXPECT_EQ(alphaAt(200, 100), 0) << "nothing drawn before the release";
  annotation_.mouseReleaseEvent(700, 200);
  EXPECT_FALSE(annotation_.isStroking());
  // A 20-pixel band (picture pixels) centred on y = 100.
  EXPECT_EQ(alphaAt(200, 100), 255);
  EXPECT_EQ(annotation_.drawLayer().pixelColor(200, 100), QColor(255, 0, 0));
  EXPECT_EQ(alphaAt(200, 92), 255);
  EXPECT_EQ(alphaAt(200, 115), 0);
  EXPECT_EQ(alphaAt(200, 85), 0);
  // Merged: red on the band, the picture elsewhere.
  const QImage merged = annotation_.image();
  EXPECT_EQ(merged.pixelColor(200, 100), QColor(255, 0, 0));
  EXPECT_EQ(merged.pixelColor(200, 20), QColor(Qt::white));
}

TEST_F(AnnotationTest, EraserClearsItsBandWhileItIsDrawn) {
  loadWhitePicture();
  // Paint the whole layer first: a stroke with a very wide pen is not at
  // hand, so fill it through a vertical band of pen strokes.
  annotation_.setPenColor(QColor(0, 0, 255));
  for (int y = 20; y <= 380; y += 30) {
    annotation_.mousePressEvent(2, y);
    annotation_.mouseMoveEvent(400, y + 1);
    annotation_.mouseMoveEvent(797, y + 2);
    annotation_.mouseReleaseEvent(798, y);
  }
  ASSERT_EQ(alphaAt(200, 100), 255);
  annotation_.setDrawType(Annotation::ERASER);
  strokeAcross(false);
  // Cleared during the stroke, 40 pixels wide around y = 100.
  EXPECT_EQ(alphaAt(200, 100), 0);
  EXPECT_EQ(alphaAt(200, 84), 0);
  EXPECT_EQ(alphaAt(200, 125), 255);
  EXPECT_EQ(alphaAt(200, 75), 255);
  annotation_.mouseReleaseEvent(700, 200);
  EXPECT_EQ(alphaAt(300, 100), 0);
}

TEST_F(AnnotationTest, PressOutsideThePictureStartsNoStroke) {
  annotation_.setSize(QSizeF(800, 800));
  annotation_.setSource(writeImage(dir_, "wide.png", 400, 200, Qt::white));
  // Shown 800 x 400, centred: rows 200..600 of the item.
  ASSERT_DOUBLE_EQ(annotation_.paintedHeight(), 400);
  annotation_.mousePressEvent(400, 100);
  EXPECT_FALSE(annotation_.isStroking());
  annotation_.mouseMoveEvent(420, 300);
  annotation_.mouseMoveEvent(500, 400);
  annotation_.mouseReleaseEvent(600, 400);
  const QImage layer = annotation_.drawLayer();
  for (int y = 0; y < layer.height(); y += 7)
    for (int x = 0; x < layer.width(); x += 7) ASSERT_EQ(layer.pixelColor(x, y).alpha(), 0);
}

TEST_F(AnnotationTest, DisabledItemIgnoresTheMouse) {
  loadWhitePicture();
  annotation_.setEnabled(false);
  strokeAcross(true);
  EXPECT_EQ(alphaAt(200, 100), 0);
}

TEST_F(AnnotationTest, CropHoldsTheDrawingMergedIn) {
  loadWhitePicture();
  annotation_.setPenColor(QColor(0, 128, 0));
  annotation_.mousePressEvent(4, 4);
  annotation_.mouseMoveEvent(30, 31);
  annotation_.mouseReleaseEvent(60, 60);
  const QImage crop = annotation_.getCropImage(QRect(0, 0, 10, 10));
  EXPECT_EQ(crop.size(), QSize(10, 10));
  EXPECT_EQ(crop.pixelColor(5, 5), QColor(0, 128, 0));
}

TEST_F(AnnotationTest, FileUrlsAndPhotoIdsAreSources) {
  annotation_.setSize(QSizeF(100, 100));
  const QString path = writeImage(dir_, "with space.png", 64, 32, Qt::green);
  annotation_.setSource(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded));
  EXPECT_EQ(annotation_.source(), path);
  EXPECT_EQ(annotation_.sourceSize(), QSize(64, 32));

  class Photos : public QQuickImageProvider {
   public:
    Photos() : QQuickImageProvider(QQuickImageProvider::Image) {}
    QImage requestImage(const QString& id, QSize*, const QSize&) override {
      return id == QLatin1String("7") ? QImage(30, 20, QImage::Format_RGB32) : QImage();
    }
  } photos;
  annotation_.setPhotoImageSource(&photos);
  annotation_.setSource(QStringLiteral("image://photo/7"));
  EXPECT_EQ(annotation_.sourceSize(), QSize(30, 20));
  annotation_.setSource(QStringLiteral("image://photo/8"));
  EXPECT_TRUE(annotation_.sourceSize().isEmpty());
  EXPECT_TRUE(annotation_.drawLayer().isNull());
}

TEST_F(AnnotationTest, MissingFileLeavesNoPicture) {
  annotation_.setSize(QSizeF(100, 100));
  annotation_.setSource(dir_.filePath("missing.png"));
  EXPECT_TRUE(annotation_.image().isNull());
  strokeAcross(true);  // nothing to draw on, and no crash
  EXPECT_TRUE(annotation_.getCropImage(QRect(0, 0, 10, 10)).isNull());
}

struct FitCase {
  QSizeF parent;
  QRect rect;
  double width, height;
};
class ReceiverImageFitTest : public ::testing::TestWithParam<FitCase> {};

TEST_P(ReceiverImageFitTest, FitsIntoItsParentWithTheRectanglesRatio) {
  ui_test::guiApp();
  const FitCase c = GetParam();
  QQuickItem parent;
  parent.setSize(c.parent);
  ReceiverImage image(&parent);
  image.setSize(QSizeF(10, 10));
  image.OnChangeRect(c.rect);
  EXPECT_NEAR(image.width(), c.width, 0.05);
  EXPECT_NEAR(image.height(), c.height, 0.05);
}
INSTANTIATE_TEST_SUITE_P(
    Rects, ReceiverImageFitTest,
    ::testing::Values(FitCase{QSizeF(1000, 1000), QRect(0, 0, 1920, 1080), 1000, 562.5},
                      FitCase{QSizeF(2000, 500), QRect(0, 0, 1920, 1080), 888.9, 500},
                      // The receiver's rectangle is outside input: an empty or
                      // inverted one leaves the size alone.
                      FitCase{QSizeF(1000, 1000), QRect(0, 0, 0, 0), 10, 10},
                      FitCase{QSizeF(1000, 1000), QRect(QPoint(50, 50), QPoint(10, 10)), 10, 10}));

TEST(ReceiverImageTest, TakesPicturesOverAndKeepsOneForANullPointer) {
  ui_test::guiApp();
  ReceiverImage image;
  EXPECT_TRUE(image.currentImage()->isNull());
  auto* first = new QImage(16, 9, QImage::Format_RGB32);
  image.OnRefreshImage(first);
  EXPECT_EQ(image.currentImage(), first);
  image.OnRefreshImage(nullptr);
  EXPECT_EQ(image.currentImage(), first);
  auto* second = new QImage(32, 18, QImage::Format_RGB32);
  image.OnRefreshImage(second);  // the first one is freed here (checked by the sanitizer)
  EXPECT_EQ(image.currentImage(), second);
  image.OnChangeRect(QRect(0, 0, 1920, 1080));  // without a parent: nothing
  EXPECT_EQ(image.width(), 0);
}

}  // namespace
