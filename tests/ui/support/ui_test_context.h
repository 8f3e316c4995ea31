#pragma once
// What start-up gives the QML, made of stand-ins: the registered types and,
// per QML engine, the context properties and the thumbnail provider.
#include <QColor>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QTemporaryDir>
#include <QTranslator>
#include <QVariant>
#include <QtQml/qqmlabstracturlinterceptor.h>

class QQmlEngine;

namespace ui_test {

class FakeClientInfo;
class FakeController;
class FakeDeviceListModel;
class FakeFileProxy;
class FakeModerationStreamListModel;

// The QML types start-up registers ("ClientInfo", "Device", "ModerationStream",
// "FileSaveDialog", "ReceiverImage"), plus "Annotation" in "Lumacast.Items"
// for the tests. Once per process.
void registerTypes();

// Loads the translation for a locale name the way start-up does; false when
// none was found (the texts stay English).
bool loadTranslation(QTranslator& translator, const QString& localeName);

// Reads pixels of pictures for the tests (QML cannot look into a QImage).
class ImageProbe : public QObject {
  Q_OBJECT
 public:
  explicit ImageProbe(QObject* parent = nullptr);
  Q_INVOKABLE QColor pixel(const QVariant& image, int x, int y) const;
  Q_INVOKABLE int width(const QVariant& image) const;
  Q_INVOKABLE int height(const QVariant& image) const;
  Q_INVOKABLE bool isNull(const QVariant& image) const;
  // The opacity of a pixel of the annotation's drawing layer.
  Q_INVOKABLE int layerAlpha(QObject* annotation, int x, int y) const;
  // A file with a picture of that size and colour; its path.
  Q_INVOKABLE QString makeImageFile(int width, int height, const QString& color);

 private:
  QTemporaryDir dir_;
  int files_ = 0;
};

// Records every image URL the QML asks for, so the run can end with a check
// that each of them is in the resources.
class ImageUrlRecorder : public QQmlAbstractUrlInterceptor {
 public:
  QUrl intercept(const QUrl& path, DataType type) override;
  QSet<QString> urls() const { return urls_; }

 private:
  QSet<QString> urls_;
};

// The context of one QML engine: "ctrl", "deviceListModel", "currentReceivers",
// "moderationStreamListModel", "clientInfo", "fileProxy", "imageProbe" and the
// image provider "thumbnails".
class UiTestContext : public QObject {
  Q_OBJECT
 public:
  explicit UiTestContext(QQmlEngine* engine);
  FakeController* controller() const { return controller_; }
  FakeClientInfo* clientInfo() const { return clientInfo_; }

 private:
  FakeClientInfo* clientInfo_;
  FakeDeviceListModel* deviceList_;
  FakeDeviceListModel* currentReceivers_;
  FakeModerationStreamListModel* streams_;
  FakeFileProxy* fileProxy_;
  FakeController* controller_;
  ImageProbe* probe_;
};

}  // namespace ui_test
