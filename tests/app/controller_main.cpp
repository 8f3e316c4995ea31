// The controller's suites need a GUI application object (the QML image
// and the list models' views) without a display: the offscreen platform and
// the software scene graph, unless the environment says otherwise.
#include <gtest/gtest.h>

#include <QGuiApplication>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
    // Kept to the end of the process: the offscreen platform does not give
    // its screen back when the application object goes.
    static int count = argc;
    static auto* app = new QGuiApplication(count, argv);
    Q_UNUSED(app)
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
