/*
 * Runs one logging session at a time from a dialog. startRun loads the settings, prepares the
 * folders, starts the system report on a worker and the sender as a child, then leaves everything
 * to a poll timer. pollSender is what ends a started run: once no copy of the sender is left it
 * stops the timers and delivers by upload or mail link, as runMode_ says. The stop button and its
 * two deadline timers just push the sender towards its end and never deliver themselves. config_,
 * paths_ and program_ are set by startRun and read by the later steps.
 */
#include "logtool/main_dialog.h"

#include "logtool/about_dialog.h"
#include "logtool/dialog_layout.h"
#include "logtool/ftp_upload.h"
#include "logtool/log_paths.h"
#include "logtool/mail_address.h"
#include "logtool/mail_dialog.h"
#include "logtool/mail_link.h"
#include "logtool/system_report.h"
#include "logtool/translation.h"

#include <QAction>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QUrl>
#include <QtConcurrent>

#include <algorithm>

using namespace logtool;

namespace {

// A run's end is noticed up to about this long after the last copy of the sender has gone.
constexpr int kPollMilliseconds = 3000;
// How long "Stop Logging" gives the sender to log out of its receivers and
// end before it is killed.
constexpr int kStopGraceMilliseconds = 10000;
// How long a running lumacast asked to quit over its relay may take before
// the dialog says that it goes on.
constexpr int kRelayQuitMilliseconds = 30000;

// The user's instructions, with each "$" replaced by name.
QString messageText(const QString& name)
{
    QString text = QStringLiteral(
        "This utility will launch $ and log debugging message for engineering analysis. Please click the "
        "\"Start and Log\" button to begin. Use the software and reproduce any issue you want to report.\n"
        "If $ freezes during the test, restore the window of this utility and click \"Stop Logging\". "
        "You logs will then be sent to our server for analysis.");
    return text.replace(QLatin1Char('$'), name);
}

// Process ids for a log line: 412 and 977 give "412 977".
QString pidList(const QList<qint64>& pids)
{
    QStringList texts;
    for (qint64 pid : pids)
        texts << QString::number(pid);
    return texts.join(QLatin1Char(' '));
}

}  // namespace

// Without noquote Qt would put the text in quotes and escape the quotes inside it.
void logLine(const QString& text)
{
    qInfo().noquote() << QStringLiteral("kipworth:") << text;
}

CQuistralDlg::CQuistralDlg(QWidget* parent) : QDialog(parent)
{
    config_ = LogToolConfig::load(logIniPath());
    setFixedSize(layout::toPixels(layout::kMainDialog).size());

    pathLabel_ = new QLabel(QStringLiteral("Path:"), this);
    pathLabel_->setGeometry(layout::toPixels(layout::kPathLabel));
    pathLabel_->hide();
    pathEdit_ = new QLineEdit(this);
    pathEdit_->setGeometry(layout::toPixels(layout::kPathEdit));
    pathEdit_->hide();
    browserButton_ = new QPushButton(QStringLiteral("Browser"), this);
    browserButton_->setGeometry(layout::toPixels(layout::kBrowserButton));
    browserButton_->hide();
    stopButton_ = new QPushButton(translate("Stop Logging"), this);
    stopButton_->setGeometry(layout::toPixels(layout::kStopLoggingButton));
    stopButton_->setEnabled(false);
    startLogButton_ = new QPushButton(translate("Start and Log"), this);
    startLogButton_->setGeometry(layout::toPixels(layout::kStartAndLogButton));
    startMailButton_ = new QPushButton(QStringLiteral("Start and Mail"), this);
    startMailButton_->setGeometry(layout::toPixels(layout::kStartAndMailButton));
    startMailButton_->hide();
    message_ = new QLabel(this);
    message_->setGeometry(layout::toPixels(layout::kMessageText));
    message_->setWordWrap(true);
    message_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Push buttons in a QDialog are auto-default, so Enter could press one of them. With this off,
    // a stray Enter neither starts nor stops a run.
    for (QPushButton* button : {stopButton_, startLogButton_, startMailButton_, browserButton_})
        button->setAutoDefault(false);

    setWindowTitle(translate("$ Kipworth Tool").replace(QLatin1Char('$'), config_.appName));
    QString text = messageText(config_.appTempFolderName);
    const QString problem = config_.problem();
    if (!problem.isEmpty()) {
        // Without its settings the tool would start nothing sensible.
        text = translate("The tool cannot start: %1 (%2).").arg(problem, logIniPath());
        startLogButton_->setEnabled(false);
        logLine(text);
    }
    message_->setText(text);

    // The about box hangs off the dialog's context menu (X11 has no
    // system menu that a program could extend).
    auto* about = new QAction(QStringLiteral("&About Kipworth Tool..."), this);
    connect(about, &QAction::triggered, this, &CQuistralDlg::showAbout);
    addAction(about);
    setContextMenuPolicy(Qt::ActionsContextMenu);

    // Both start buttons share startRun; the mode matters again only when pollSender picks the
    // delivery.
    connect(startLogButton_, &QPushButton::clicked, this, [this] { startRun(LogRun); });
    connect(startMailButton_, &QPushButton::clicked, this, [this] { startRun(MailRun); });
    connect(stopButton_, &QPushButton::clicked, this, &CQuistralDlg::stopLogging);
    connect(browserButton_, &QPushButton::clicked, this, &CQuistralDlg::browse);
    connect(&pollTimer_, &QTimer::timeout, this, &CQuistralDlg::pollSender);
    // The two deadline timers fire once per start, while pollTimer_ repeats until pollSender stops
    // it.
    forceTimer_.setSingleShot(true);
    connect(&forceTimer_, &QTimer::timeout, this, &CQuistralDlg::forceStop);
    relayTimer_.setSingleShot(true);
    connect(&relayTimer_, &QTimer::timeout, this, &CQuistralDlg::relayQuitOverdue);
    // One thread means that the reports of two quick runs are written one after the other, never
    // at the same time.
    reportPool_.setMaxThreadCount(1);
    // The worker's result is its error text, empty on success. The handler runs in the GUI thread,
    // so it may read paths_.
    connect(&reportWatcher_, &QFutureWatcher<QString>::finished, this, [this] {
        const QString error = reportWatcher_.result();
        logLine(error.isEmpty() ? QStringLiteral("System report written to %1/%2")
                                      .arg(paths_.logFolder, QLatin1String(kSystemReportName))
                                : QStringLiteral("No system report: %1").arg(error));
    });
}

CQuistralDlg::~CQuistralDlg()
{
    // The report's worker reads nothing of the dialog, but the program must
    // not end under it (its sound server query ends within seconds).
    reportPool_.waitForDone();
}

// Takes the dialog from idle to running. Any failure on the way goes through fail(), which brings
// the window and the start buttons back; on success they stay as set here until pollSender sees
// the end of the run.
void CQuistralDlg::startRun(RunMode mode)
{
    stopButton_->setEnabled(true);
    startLogButton_->setEnabled(false);
    startMailButton_->setEnabled(false);
    runMode_ = mode;
    showMinimized();

    // Loaded again for each run, so an edited settings file takes effect without restarting the
    // tool.
    config_ = LogToolConfig::load(logIniPath());
    message_->setText(messageText(config_.appTempFolderName));
    QString error;
    const QString program = senderProgram(config_, toolFolder(), &error);
    // prepareRun is called only when a program was found. Whichever step fails, its reason is in
    // error for the message.
    if (program.isEmpty() || !prepareRun(config_, shippedFolder(), &paths_, &error)) {
        fail(translate("The logging run cannot start: %1").arg(error));
        return;
    }
    logLine(QStringLiteral("\"LogFile\" = %1 in %2").arg(paths_.sdkLogPath, paths_.settingsFile));
    // startSystemReport reads program_ and paths_, so both must be set before it is called. A
    // sender that then fails to start does not cancel the report.
    program_ = program;
    startSystemReport();

    if (!sender_.start(program, {QStringLiteral("Logger")})) {
        fail(translate("The logging run cannot start: %1").arg(sender_.error()));
        return;
    }
    // An empty list makes the first poll that finds a copy write its "Waiting for" line.
    lastSeen_.clear();
    stopAsked_ = false;
    logLine(QStringLiteral("Started %1 Logger (pid %2)").arg(program).arg(sender_.pid()));
    pollTimer_.start(kPollMilliseconds);
}

// Collects the input in the GUI thread and hands the slow part to reportPool_. The resulting
// future goes to reportWatcher_ for the log line and to the mail dialog, whose archive waits for
// it.
void CQuistralDlg::startSystemReport()
{
    SystemReportInput input = guiFacts();
    input.senderProgram = program_;
    input.senderSettings = paths_.settingsFile;
    input.secretsFile = uploadSettingsPath();
    input.logIni = logIniPath();
    const QString path = paths_.logFolder + QLatin1Char('/') + QLatin1String(kSystemReportName);
    // input and path are captured by value, so the worker uses nothing of the dialog and a later
    // run may change paths_ meanwhile.
    report_ = QtConcurrent::run(&reportPool_, [input, path] {
        QString error;
        writeSystemReport(path, systemReport(input), &error);
        return error;
    });
    reportWatcher_.setFuture(report_);
}

// Joins two searches, since a copy started from another path is found by its mark alone. For
// example, 900 from the first and 400 from the second give {400, 900}.
QList<qint64> CQuistralDlg::senderInstances() const
{
    QList<qint64> found = processesRunning(program_);
    const qint64 instance = senderInstance(QFileInfo(program_).fileName());
    if (instance > 0 && !found.contains(instance))
        found.append(instance);
    // /proc promises no order. Sorting lets pollSender compare the list with lastSeen_ and see
    // real changes only.
    std::sort(found.begin(), found.end());
    return found;
}

bool CQuistralDlg::reapSender()
{
    // Read before poll(), which resets the id to -1 once the child is reaped. That reset also
    // keeps a later call from logging the same end again.
    const pid_t ours = sender_.pid();
    if (sender_.poll())
        return true;
    if (ours > 0)
        logLine(QStringLiteral("The sender (pid %1) ended with code %2").arg(ours).arg(sender_.exitCode()));
    return false;
}

// One tick of the run: reap the children, look for copies that still run, and either go on waiting
// or finish and deliver.
void CQuistralDlg::pollSender()
{
    // Must be read before reapSender() clears the id. ran && !running is then true only in the
    // tick that sees the child end.
    const bool ran = sender_.running();
    const bool running = reapSender();
    // Reaps the relay child too; otherwise it would stay a zombie and relay_.running() would stay
    // true, which blocks a further quit request.
    relay_.poll();
    // A copy started while one runs hands its command over and ends at once:
    // the run lasts until no copy of the sender is left.
    const QList<qint64> seen = senderInstances();
    // Our child ended by itself while another copy runs, so it handed over. After "Stop Logging"
    // the same picture is no hand-over.
    if (ran && !running && !stopAsked_ && !seen.isEmpty())
        noteHandOver(seen);
    if (running || !seen.isEmpty()) {
        // Logged on a change only; a long run would otherwise add a line every 3 s.
        if (seen != lastSeen_)
            logLine(QStringLiteral("Waiting for %1: %2").arg(program_, pidList(seen)));
        lastSeen_ = seen;
        return;
    }
    // The timers stop before delivery because the mail dialog and the message boxes run their own
    // event loops, in which a tick could start a second delivery.
    pollTimer_.stop();
    forceTimer_.stop();
    relayTimer_.stop();
    logLine(QStringLiteral("No %1 runs any more").arg(program_));
    message_->setText(messageText(config_.appTempFolderName));
    showNormal();
    setIdle();
    if (runMode_ == MailRun)
        deliverByMailLink();
    else if (runMode_ == LogRun)
        deliverByUpload();
}

// Tells the user, without ending the run, that the sender in use is not the one this tool started.
// One copy whose last argument holds "Logger" is enough to count as logging.
void CQuistralDlg::noteHandOver(const QList<qint64>& instances)
{
    // Whether the running copy writes the receiver SDK's log decides what
    // this run collects; the user is told either way.
    bool logging = false;
    for (qint64 pid : instances)
        logging = logging || lastArgumentHas(pid, "Logger");
    QString text = logging ? translate("$ was already running with its logging on, so the logging goes on there. "
                                       "Reproduce the issue; then click \"Stop Logging\" (it quits $) or quit $, "
                                       "and your logs are sent.")
                           : translate("$ was already running without its receiver log, so only its application "
                                       "log is collected. For a full log, click \"Stop Logging\" (it quits $), "
                                       "then \"Start and Log\" again.");
    // Replaced after translation, so translated texts must keep the "$".
    text.replace(QLatin1Char('$'), config_.appTempFolderName);
    logLine(QStringLiteral("The sender handed over to the running %1 (pid %2, %3)")
                .arg(program_, pidList(instances),
                     logging ? QStringLiteral("logging") : QStringLiteral("not logging")));
    message_->setText(text);
    showNormal();
}

// Asks the sender to end and returns at once. The poll timer goes on and delivers when the last
// copy is gone, so nothing here touches the buttons or the logs.
void CQuistralDlg::stopLogging()
{
    // Set first, so that the next poll does not take the coming end for a hand-over.
    stopAsked_ = true;
    const pid_t pid = sender_.pid();
    // True when our own child still runs and SIGTERM was sent. forceStop follows after 10 s unless
    // the run has ended by then.
    if (reapSender() && sender_.end(false)) {
        logLine(QStringLiteral("Ending the sender (pid %1)").arg(pid));
        forceTimer_.start(kStopGraceMilliseconds);
        return;
    }
    const QList<qint64> instances = senderInstances();
    // Nothing is left to signal; the next poll finds the same and finishes the run.
    if (instances.isEmpty()) {
        logLine(QStringLiteral("The sender this tool started has ended already; nothing to stop"));
        return;
    }
    // The sender handed over to a lumacast that ran already. It is not ours
    // to signal; its own way to be ended from outside is the quit command
    // over its relay ("-X": log out of every receiver and quit), which also
    // ends its logging.
    if (relay_.running() || relayTimer_.isActive())
        return;
    // Reached only when no earlier request is pending, so repeated clicks within the 30 s start no
    // second relay. If the relay cannot start, the user gets the overdue message at once.
    if (!relay_.start(program_, {QStringLiteral("-X")})) {
        logLine(relay_.error());
        relayQuitOverdue();
        return;
    }
    logLine(QStringLiteral("Asked the running %1 (pid %2) to log out and quit through its command relay (pid %3)")
                .arg(program_, pidList(instances))
                .arg(relay_.pid()));
    relayTimer_.start(kRelayQuitMilliseconds);
}

// Changes only what the user sees. Polling goes on, so a copy that quits much later still leads to
// the delivery.
void CQuistralDlg::relayQuitOverdue()
{
    const QList<qint64> instances = senderInstances();
    if (instances.isEmpty())
        return;
    const QString text = translate("$ did not quit; it keeps logging until it quits. Your logs are collected then.")
                             .replace(QLatin1Char('$'), config_.appTempFolderName);
    logLine(QStringLiteral("%1 (pid %2)").arg(text, pidList(instances)));
    message_->setText(text);
    showNormal();
}

// Does nothing when the sender has ended within its grace time, as reapSender() then returns
// false.
void CQuistralDlg::forceStop()
{
    const pid_t pid = sender_.pid();
    if (reapSender() && sender_.end(true))
        logLine(QStringLiteral("The sender (pid %1) did not end; killed it").arg(pid));
}

// The dialog's result is not looked at: delivered or cancelled, the application log is copied next
// and the folder is shown, which leaves the user a way to the logs.
void CQuistralDlg::deliverByUpload()
{
    MailDialog dialog(config_, paths_.logFolder, report_, this);
    dialog.exec();
    QString error;
    if (!copyApplicationLog(paths_.logFolder, &error))
        logLine(QStringLiteral("The application log is not copied: %1").arg(error));
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(paths_.logFolder)))
        logLine(QStringLiteral("The log folder %1 could not be shown").arg(paths_.logFolder));
}

// Without a readable SDK log the run ends with a log line only; a bad support address or a missing
// mail program is shown in a message box.
void CQuistralDlg::deliverByMailLink()
{
    QStringList lines;
    if (!readMailLogLines(paths_.sdkLogPath, &lines)) {
        logLine(QStringLiteral("No SDK log at %1; no mail is written").arg(paths_.sdkLogPath));
        return;
    }
    if (!isValidMailAddress(config_.supportMail)) {
        fail(translate("No mail can be written: \"SupportMail\" in %1 is not a mail address.").arg(logIniPath()));
        return;
    }
    const QUrl link = buildMailLink(config_.supportMail, config_.appTempFolderName, lines);
    if (!QDesktopServices::openUrl(link))
        fail(translate("No mail program could be opened. The log is in %1").arg(paths_.sdkLogPath));
}

void CQuistralDlg::setIdle()
{
    stopButton_->setEnabled(false);
    // config_ is the one loaded for the latest run, so settings that went bad since then keep the
    // button off.
    startLogButton_->setEnabled(config_.problem().isEmpty());
    startMailButton_->setEnabled(true);
}

// The window was minimized by startRun, so it is restored before the box. The buttons are set
// first too, because warning() returns only when the user closes it.
void CQuistralDlg::fail(const QString& text)
{
    logLine(text);
    showNormal();
    setIdle();
    QMessageBox::warning(this, translate("Kipworth"), text);
}

void CQuistralDlg::showAbout()
{
    AboutDialog about(this);
    about.exec();
}

void CQuistralDlg::browse()
{
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    const QString chosen = QFileDialog::getSaveFileName(this, QString(), desktop + QLatin1Char('/') + config_.appName +
                                                                           QStringLiteral(".log"),
                                                        QStringLiteral("txt file (*.txt)"));
    // Cancelling gives an empty name, and the earlier path stays.
    if (!chosen.isEmpty())
        pathEdit_->setText(chosen);
}
