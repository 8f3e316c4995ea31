/*
 * Sets up what the QML under test expects to find before it loads. The process-wide part is
 * registerTypes(), which binds type names to the real items and to fakes; with
 * LUMACAST_UI_ENGINE_TYPES the engine registers its own types in place of two of the fakes. The
 * per-engine part is UiTestContext, which builds the fake models, hands them to one controller and
 * publishes them as root context properties, so QML and controller work on the same objects. The
 * probe and the URL recorder carry results back from QML to the tests.
 */
#include "ui_test_context.h"

#include <QCoreApplication>
#include <QFile>
#include <QQmlContext>
#include <QQmlEngine>
#include <QtQml>

#include "app/items/annotation.h"
#include "app/items/receiver_image.h"
#include "app/items/ui_resources.h"
#include "fake_controller.h"
#ifdef LUMACAST_UI_ENGINE_TYPES
#include "engine/engine_qml_types.h"
#endif
#include "fake_engine_types.h"

namespace ui_test {

void registerTypes() {
  static bool done = false;
  if (done) return;
  done = true;
  lumacast::ui::initResources();
  qmlRegisterType<ReceiverImage>("ReceiverImage", 1, 0, "ReceiverImage");
#ifdef LUMACAST_UI_ENGINE_TYPES
  registerEngineQmlTypes();
#else
  qmlRegisterType<FakeClientInfo>("ClientInfo", 1, 0, "ClientInfo");
  qmlRegisterType<FakeDevice>("Device", 1, 0, "Device");
#endif
  qmlRegisterType<FakeFileSaveDialog>("FileSaveDialog", 1, 0, "FileSaveDialog");
  qmlRegisterType<FakeModerationStream>("ModerationStream", 1, 0, "ModerationStream");
  qmlRegisterType<Annotation>("Lumacast.Items", 1, 0, "Annotation");
}

bool loadTranslation(QTranslator& translator, const QString& localeName) {
  // The start-up's mapping of locale names to translation files.
  static const struct {
    const char* prefix;
    const char* code;
  } codes[] = {{"zh_TW", "zh_TW"}, {"zh_HK", "zh_TW"}, {"zh_MO", "zh_TW"}, {"zh_CN", "zh_CN"},
               {"zh_SG", "zh_CN"}, {"nl_", "nl_NL"},   {"fr_", "fr_FR"},   {"de_", "de_DE"},
               {"it_", "it_IT"},   {"pt_", "pt_BR"},   {"es_", "es_ES"}};
  // A name that matches no prefix is used as it stands. "zh_MO" becomes "zh_TW" and loads
  // :/desktop/i18n/translation_zh_TW.qm, while a bare "de" lacks the underscore of "de_" and stays
  // "de".
  QString code = localeName;
  for (const auto& entry : codes) {
    if (localeName.startsWith(QLatin1String(entry.prefix))) {
      code = QString::fromLatin1(entry.code);
      break;
    }
  }
  return translator.load(QStringLiteral(":/desktop/i18n/translation_") + code + QStringLiteral(".qm"));
}

ImageProbe::ImageProbe(QObject* parent) : QObject(parent) {}

QColor ImageProbe::pixel(const QVariant& image, int x, int y) const {
  const QImage picture = image.value<QImage>();
  // Also false for a null image, so a variant without a picture gives an invalid colour.
  if (!picture.valid(x, y)) return QColor();
  return picture.pixelColor(x, y);
}

int ImageProbe::width(const QVariant& image) const { return image.value<QImage>().width(); }
int ImageProbe::height(const QVariant& image) const { return image.value<QImage>().height(); }
bool ImageProbe::isNull(const QVariant& image) const { return image.value<QImage>().isNull(); }

int ImageProbe::layerAlpha(QObject* annotation, int x, int y) const {
  auto* item = qobject_cast<Annotation*>(annotation);
  // Alpha runs from 0 to 255, so -1 can't be mistaken for a transparent pixel.
  if (item == nullptr) return -1;
  const QImage layer = item->drawLayer();
  if (!layer.valid(x, y)) return -1;
  return layer.pixelColor(x, y).alpha();
}

QString ImageProbe::makeImageFile(int width, int height, const QString& color) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(QColor(color));
  // The counter gives each call its own name, starting at picture1.png. The files go when the
  // probe's temporary directory is destroyed.
  const QString path = dir_.filePath(QStringLiteral("picture%1.png").arg(++files_));
  image.save(path);
  return path;
}

QUrl ImageUrlRecorder::intercept(const QUrl& path, DataType type) {
  // The URL is passed on unchanged; a repeated one is stored once.
  if (type == UrlString && path.scheme() == QLatin1String("qrc") &&
      path.path().startsWith(QLatin1String("/desktop/images/")))
    urls_.insert(path.path());
  return path;
}

UiTestContext::UiTestContext(QQmlEngine* engine) : QObject(engine) {
  clientInfo_ = new FakeClientInfo(this);
  deviceList_ = new FakeDeviceListModel(this);
  currentReceivers_ = new FakeDeviceListModel(this);
  streams_ = new FakeModerationStreamListModel(this);
  fileProxy_ = new FakeFileProxy(this);
  // Takes the models above as arguments, so they have to be created first.
  controller_ = new FakeController(clientInfo_, deviceList_, currentReceivers_, streams_, this);
  probe_ = new ImageProbe(this);

  QQmlContext* context = engine->rootContext();
  context->setContextProperty(QStringLiteral("ctrl"), controller_);
  context->setContextProperty(QStringLiteral("deviceListModel"), deviceList_);
  context->setContextProperty(QStringLiteral("moderationStreamListModel"), streams_);
  context->setContextProperty(QStringLiteral("clientInfo"), clientInfo_);
  context->setContextProperty(QStringLiteral("currentReceivers"), currentReceivers_);
  context->setContextProperty(QStringLiteral("fileProxy"), fileProxy_);
  context->setContextProperty(QStringLiteral("imageProbe"), probe_);
  // The engine takes ownership of the provider, which is why it gets no parent.
  engine->addImageProvider(QStringLiteral("thumbnails"), new FakeThumbnailProvider(streams_));
}

}  // namespace ui_test
