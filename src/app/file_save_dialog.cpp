/*
 * Offers a save dialog to the QML, using the platform's native dialog when the theme provides one
 * and a QFileDialog otherwise. The constructor decides on the native helper; the fallback is made
 * at the first open() that needs it. Both report to the same accept() and reject(), which hide the
 * dialog, update the state and then emit the result. The helper classes are Qt's private and
 * platform interfaces, which may change between Qt versions.
 */
#include "app/file_save_dialog.h"

#include "app/app_log.h"

#include <QApplication>
#include <QFileDialog>
#include <QQuickWindow>
#include <QWindow>
#include <private/qguiapplication_p.h>
#include <qpa/qplatformdialoghelper.h>
#include <qpa/qplatformtheme.h>

using app_detail::AppLog;

namespace {

// QFileDialog is a widget and needs a QApplication; under a plain QGuiApplication the cast gives
// null.
bool widgetsAvailable() { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }

} // namespace

FileSaveDialog::FileSaveDialog(QQuickItem* parent) : QQuickItem(parent), options_(QFileDialogOptions::create())
{
    if (QPlatformTheme* theme = QGuiApplicationPrivate::platformTheme()) {
        if (theme->usePlatformNativeDialog(QPlatformTheme::FileDialog)) {
            QPlatformDialogHelper* helper = theme->createPlatformDialogHelper(QPlatformTheme::FileDialog);
            helper_ = qobject_cast<QPlatformFileDialogHelper*>(helper);
            // A helper of another type cannot be used, and nobody else would delete it.
            if (!helper_)
                delete helper;
        }
    }
    if (helper_) {
        connect(helper_, &QPlatformDialogHelper::accept, this, &FileSaveDialog::accept);
        connect(helper_, &QPlatformDialogHelper::reject, this, &FileSaveDialog::reject);
    }
}

FileSaveDialog::~FileSaveDialog()
{
    if (helper_) {
        helper_->hide();
        delete helper_;
    }
    // The fallback dialog is created without a parent, so it has to be deleted here; deleting null
    // does nothing.
    delete fallback_;
}

bool FileSaveDialog::isValid() const { return helper_ != nullptr || widgetsAvailable(); }

void FileSaveDialog::setFilename(const QString& filename)
{
    // Emitting only on a real change keeps QML bindings from running again for nothing or in a
    // loop; the other setters do the same.
    if (filename == filename_)
        return;
    filename_ = filename;
    emit filenameChanged();
}

void FileSaveDialog::setTitle(const QString& title)
{
    if (title == title_)
        return;
    title_ = title;
    emit titleChanged();
}

void FileSaveDialog::setNameFilters(const QStringList& filters)
{
    if (filters == nameFilters_)
        return;
    nameFilters_ = filters;
    emit nameFiltersChanged();
}

void FileSaveDialog::open()
{
    if (!isValid())
        return;
    // The window is looked up at each open because the item may have been moved to another one.
    // Properties set while the dialog is showing take effect at the next open().
    parentWindow_ = window();
    options_->setFileMode(QFileDialogOptions::AnyFile);
    options_->setAcceptMode(QFileDialogOptions::AcceptSave);
    options_->setWindowTitle(title_);
    options_->setNameFilters(nameFilters_);
    AppLog() << "Initial filename:" << filename_;
    options_->setInitiallySelectedFiles({QUrl::fromLocalFile(filename_)});
    if (!helper_) {
        openFallback();
        return;
    }
    helper_->setOptions(options_);
    helper_->setFilter();
    Qt::WindowFlags flags = Qt::Dialog;
    if (!title_.isEmpty())
        flags |= Qt::WindowTitleHint;
    // show() tells whether the native dialog came up, and visible_ takes over that answer.
    visible_ = helper_->show(flags, modality_, parentWindow_);
}

void FileSaveDialog::openFallback()
{
    if (!fallback_) {
        // Made once and then reused, so the signals are connected only once and each choice is
        // reported once.
        fallback_ = new QFileDialog;
        fallback_->setOption(QFileDialog::DontUseNativeDialog);
        connect(fallback_, &QDialog::accepted, this, &FileSaveDialog::accept);
        connect(fallback_, &QDialog::rejected, this, &FileSaveDialog::reject);
    }
    fallback_->setWindowTitle(title_);
    fallback_->setAcceptMode(QFileDialog::AcceptSave);
    fallback_->setFileMode(QFileDialog::AnyFile);
    if (!nameFilters_.isEmpty())
        fallback_->setNameFilters(nameFilters_);
    if (!filename_.isEmpty())
        fallback_->selectFile(filename_);
    // Without a parent window there is nothing for window modality to block, so the dialog blocks
    // the whole application.
    fallback_->setWindowModality(parentWindow_ ? modality_ : Qt::ApplicationModal);
    // winId() forces the native window into being; before that windowHandle() can be null and the
    // transient parent could not be set ahead of show().
    fallback_->winId();
    if (parentWindow_ && fallback_->windowHandle())
        fallback_->windowHandle()->setTransientParent(parentWindow_);
    fallback_->show();
    visible_ = fallback_->isVisible();
}

// Hides whichever dialog is in use; this method itself emits neither accepted nor rejected.
void FileSaveDialog::close()
{
    if (helper_)
        helper_->hide();
    else if (fallback_)
        fallback_->hide();
    else
        return;
    visible_ = false;
}

void FileSaveDialog::takeChoice(const QList<QUrl>& selected)
{
    // Only the first file counts. Choosing the same file again emits no fileUrlChanged, though
    // accepted still follows.
    if (!selected.isEmpty() && selected.first() != fileUrl_) {
        fileUrl_ = selected.first();
        emit fileUrlChanged();
    }
}

void FileSaveDialog::accept()
{
    if (helper_) {
        helper_->hide();
        // The choice is stored before accepted is emitted, so a handler of that signal already
        // reads the new fileUrl_.
        takeChoice(helper_->selectedFiles());
    } else if (fallback_) {
        fallback_->hide();
        takeChoice(fallback_->selectedUrls());
    } else {
        return;
    }
    visible_ = false;
    emit accepted();
}

// fileUrl_ is left alone, so after a cancelled dialog it still holds the earlier choice.
void FileSaveDialog::reject()
{
    if (helper_)
        helper_->hide();
    else if (fallback_)
        fallback_->hide();
    else
        return;
    visible_ = false;
    emit rejected();
}
