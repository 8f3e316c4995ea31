/*
 * Asks for a mail address and delivers the logs in the background while the dialog stays open.
 * onOk checks the address, locks the dialog through setBusy and starts a worker; the watcher
 * brings the outcome back to the GUI thread in onDelivered, which logs it and closes the dialog as
 * accepted or rejected. busy_ keeps a second delivery from starting and the user from closing the
 * dialog meanwhile.
 */
#include "logtool/mail_dialog.h"

#include "logtool/dialog_layout.h"
#include "logtool/mail_address.h"
#include "logtool/main_dialog.h"
#include "logtool/translation.h"

#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtConcurrent>

using namespace logtool;

MailDialog::MailDialog(const LogToolConfig& config, const QString& logFolder, QFuture<QString> report,
                       QWidget* parent)
    : QDialog(parent), config_(config), logFolder_(logFolder), report_(report)
{
    setWindowTitle(translate("Mail"));
    setFixedSize(layout::toPixels(layout::kMailDialog).size());
    prompt_ = new QLabel(translate("Please input your mail address to identify your logs on our server."), this);
    prompt_->setGeometry(layout::toPixels(layout::kMailPrompt));
    prompt_->setWordWrap(true);
    addressLabel_ = new QLabel(translate("Mail address:"), this);
    addressLabel_->setGeometry(layout::toPixels(layout::kMailAddressLabel));
    address_ = new QLineEdit(this);
    address_->setGeometry(layout::toPixels(layout::kMailAddressEdit));
    // The same limit that isValidMailAddress applies, so text from this field cannot fail on its
    // length.
    address_->setMaxLength(kMaxMailAddress);
    ok_ = new QPushButton(translate("OK"), this);
    ok_->setGeometry(layout::toPixels(layout::kMailOkButton));
    ok_->setDefault(true);
    cancel_ = new QPushButton(translate("Cancel"), this);
    cancel_->setGeometry(layout::toPixels(layout::kMailCancelButton));
    connect(ok_, &QPushButton::clicked, this, &MailDialog::onOk);
    connect(cancel_, &QPushButton::clicked, this, &MailDialog::reject);
    // Connected before onOk sets a future, so that a delivery that finishes at once is not missed.
    connect(&watcher_, &QFutureWatcher<DeliveryOutcome>::finished, this, &MailDialog::onDelivered);
    // The address field takes the keyboard once the dialog is up.
    QTimer::singleShot(50, this, [this] {
        activateWindow();
        address_->setFocus();
    });
}

MailDialog::~MailDialog()
{
    // Keeps deliverLogs from outliving the dialog; when no delivery was started this returns at
    // once.
    watcher_.waitForFinished();
}

// Escape and the window's close button end here too, so disabling Cancel alone would not keep the
// dialog open.
void MailDialog::reject()
{
    if (busy_)
        return;  // the delivery ends by itself, with its outcome shown
    QDialog::reject();
}

void MailDialog::onOk()
{
    if (busy_)
        return;
    const QString address = address_->text();
    if (!isValidMailAddress(address)) {
        QMessageBox::warning(this, translate("Warning"), translate("Invalid mail address. Please check."));
        return;
    }
    setBusy(true);
    // The worker gets copies, so it does not touch the dialog's members from its own thread.
    const QString appName = config_.appName;
    const QString logFolder = logFolder_;
    QFuture<QString> report = report_;
    watcher_.setFuture(QtConcurrent::run([address, appName, logFolder, report]() mutable {
        // Packing starts only when the report is done; waiting here rather than in onOk keeps the
        // GUI responsive. The time in the archive name is taken after this wait, as the default
        // argument of deliverLogs.
        report.waitForFinished();
        return deliverLogs(address, appName, logFolder);
    }));
}

void MailDialog::onDelivered()
{
    const DeliveryOutcome outcome = watcher_.result();
    setBusy(false);
    for (const QString& note : outcome.notes)
        logLine(note);
    if (outcome.ok) {
        logLine(QStringLiteral("Sent %1 to %2").arg(outcome.archiveName, outcome.host));
        accept();
        return;
    }
    const QString text = failureText(outcome);
    logLine(text);
    QMessageBox::warning(this, translate("Log upload failed"), text);
    QDialog::reject();
}

void MailDialog::setBusy(bool busy)
{
    busy_ = busy;
    ok_->setEnabled(!busy);
    cancel_->setEnabled(!busy);
    address_->setEnabled(!busy);
    prompt_->setText(busy ? translate("Sending your logs...")
                          : translate("Please input your mail address to identify your logs on our server."));
}
