// The compiled-in resources: every image path the QML can form is there,
// the twelve translations load and translate, the licence text is there.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTranslator>

#include "app/items/ui_resources.h"
#include "gui_app.h"

namespace {

const QString kImages = QStringLiteral(":/desktop/images/");

QStringList qmlFiles() {
  QStringList files;
  QDirIterator it(QStringLiteral(":/desktop/qml"), {QStringLiteral("*.qml")});
  while (it.hasNext()) files.append(it.next());
  files.sort();
  return files;
}

// The image paths one QML text names: string literals that begin with an
// image folder (or with "../images/" and one).
QStringList imageLiterals(const QString& text) {
  static const QRegularExpression literal(
      QStringLiteral("\"(?:\\.\\./images/)?((?:MainPanel|DeviceIcon|ClientModeration|TitleButton|Preference)/"
                     "[A-Za-z0-9_./\\-]+)\""));
  QStringList found;
  auto it = literal.globalMatch(text);
  while (it.hasNext()) found.append(it.next().captured(1));
  return found;
}

// The files a named image stands for: an exact file, a state variant named
// as such, or a base from which the QML forms the rest, hover, press and
// disabled states (and the layout menu's white variant).
QStringList filesFor(const QString& image) {
  if (image.endsWith(QLatin1String(".png")) || image.endsWith(QLatin1String(".gif"))) return {image};
  static const QRegularExpression stateSuffix(QStringLiteral("-(hover|press|disable|w)$"));
  if (stateSuffix.match(image).hasMatch()) return {image + QStringLiteral(".png")};
  QStringList files;
  for (const char* suffix : {"", "-hover", "-press", "-disable"})
    files.append(image + QLatin1String(suffix) + QStringLiteral(".png"));
  if (image.contains(QLatin1String("/split_menu/"))) files.append(image + QStringLiteral("-w.png"));
  return files;
}

class ResourcesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui_test::guiApp();
    lumacast::ui::initResources();
  }
};

TEST_F(ResourcesTest, EveryImageTheQmlNamesIsInTheResources) {
  const QStringList files = qmlFiles();
  ASSERT_EQ(files.size(), 37) << files.join(QLatin1Char(' ')).toStdString();
  QSet<QString> named;
  QStringList missing;
  for (const QString& path : files) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    for (const QString& image : imageLiterals(QString::fromUtf8(file.readAll()))) {
      named.insert(image);
      for (const QString& needed : filesFor(image))
        if (!QFile::exists(kImages + needed)) missing.append(QFileInfo(path).fileName() + QStringLiteral(": ") + needed);
    }
  }
  EXPECT_TRUE(missing.isEmpty()) << missing.join(QLatin1Char('\n')).toStdString();
  // The scan must see the windows' images, not a handful.
  EXPECT_GE(named.size(), 70);
}

TEST_F(ResourcesTest, ImagesAreProperPicturesOfTheirButtonSize) {
  struct Expected {
    const char* file;
    int width, height;
  } sizes[] = {{"MainPanel/btn_play.png", 40, 40},
               {"MainPanel/Search/nav_btn_find-hover.png", 40, 40},
               {"TitleButton/WindowsStyle/header_btn_quit_win-press.png", 20, 20},
               {"ClientModeration/window_btn_win_close-disable.png", 20, 20},
               {"ClientModeration/img_mdr_thumbnail.png", 192, 108},
               {"MainPanel/MiniCtrlBar/header_btn_mini_quit.png", 24, 25},
               {"Preference/nav_btn_next.png", 60, 60},
               {"MainPanel/Screen/split_menu/ico_split_tl-w.png", 20, 20}};
  for (const Expected& expected : sizes) {
    const QImage image(kImages + QLatin1String(expected.file));
    EXPECT_EQ(image.size(), QSize(expected.width, expected.height)) << expected.file;
  }
  // The breathing moderator button is an animation of several frames.
  QImageReader gif(kImages + QStringLiteral("ClientModeration/btn_moderator_act_breathing.gif"));
  EXPECT_TRUE(gif.supportsAnimation());
  EXPECT_GE(gif.imageCount(), 8);
}

TEST_F(ResourcesTest, TwelveTranslationsLoadAndTranslate) {
  const char* const codes[] = {"en", "de_DE", "es_ES", "fr_FR", "it_IT", "ja_JP",
                               "ko_KR", "nl_NL", "pt_BR", "ru_RU", "zh_CN", "zh_TW"};
  for (const char* code : codes) {
    QTranslator translator;
    EXPECT_TRUE(translator.load(QStringLiteral(":/desktop/i18n/translation_") + QLatin1String(code) +
                                QStringLiteral(".qm")))
        << code;
    const QString warning = translator.translate("WarningWindow", "Warning");
    if (QLatin1String(code) == QLatin1String("en")) continue;
    EXPECT_FALSE(warning.isEmpty()) << code;
    EXPECT_NE(warning, QStringLiteral("Warning")) << code;
  }
  QTranslator german;
  ASSERT_TRUE(german.load(QStringLiteral(":/desktop/i18n/translation_de_DE.qm")));
  EXPECT_EQ(german.translate("WarningWindow", "Warning"), QStringLiteral("Warnung"));
  QTranslator japanese;
  ASSERT_TRUE(japanese.load(QStringLiteral(":/desktop/i18n/translation_ja_JP.qm")));
  EXPECT_EQ(japanese.translate("WarningWindow", "Warning"), QStringLiteral("警告"));
}

TEST_F(ResourcesTest, LicenceTextIsThere) {
  QFile eula(QStringLiteral(":/desktop/eula/EULA.htm"));
  ASSERT_TRUE(eula.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(eula.readAll());
  EXPECT_TRUE(text.contains(QLatin1String("End User License Agreement")));
  EXPECT_GT(text.size(), 2000);
}

}  // namespace
