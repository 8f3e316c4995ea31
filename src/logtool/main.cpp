// Kipworth: starts lumacast with logging on and delivers the logs it wrote.
#include "logtool/main_dialog.h"
#include "logtool/translation.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("kipworth"));
    QApplication::setOrganizationName(QStringLiteral("Velto"));
    logtool::setUpTranslation(logtool::translationFolder());
    // The program ends when its dialog closes; a sender it started keeps running.
    CQuistralDlg dialog;
    dialog.exec();
    return 0;
}
