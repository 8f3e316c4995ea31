// Runs the QML test cases (tst_*.qml) against the real windows from the
// compiled-in resources, with the stand-in controller and models.
#include <QFile>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QtQuickTest>
#include <cstdio>
#include <cstdlib>

#include "support/ui_test_context.h"

class Setup : public QObject {
  Q_OBJECT

 public slots:
  void applicationAvailable() {
    QCoreApplication::setOrganizationName(QStringLiteral("Velto"));
    QCoreApplication::setApplicationName(QStringLiteral("LumacastUiTests"));
    ui_test::registerTypes();
  }

  void qmlEngineAvailable(QQmlEngine* engine) {
    new ui_test::UiTestContext(engine);
    engine->setUrlInterceptor(&recorder_);
  }

  // Every image the windows asked for while the cases ran must be in the
  // resources; a missing one fails the run.
  void cleanupTestCase() {
    int missing = 0;
    for (const QString& path : recorder_.urls()) {
      if (!QFile::exists(QLatin1Char(':') + path)) {
        std::fprintf(stderr, "FAIL: image not in the resources: qrc:%s\n", qPrintable(path));
        ++missing;
      }
    }
    std::fprintf(stderr, "Images requested: %d, missing: %d\n", int(recorder_.urls().size()), missing);
    if (missing > 0) std::exit(3);
  }

 private:
  ui_test::ImageUrlRecorder recorder_;
};

QUICK_TEST_MAIN_WITH_SETUP(lumacast_ui, Setup)

#include "qml_test_main.moc"
