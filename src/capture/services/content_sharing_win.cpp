/*
 * Opens a document with the desktop's handler and finds its window by title, so that the handle
 * and outer size can be asked for afterwards. openFile derives a search word from the path,
 * publishes it for searchText, launches the document and then polls findWindow on the calling
 * thread, which is held until a match or the deadline. The handle stays in window_ until the next
 * openFile; the content size is stored separately and plays no part in the search.
 */
#include "capture/services/content_sharing_win.h"

#include "capture/app_log.h"

#include "platform/desktop_shell.h"
#include "platform/window_list.h"

#include <mutex>
#include <thread>

using capture_detail::AppLog;

namespace {

std::mutex gSearchLock;
QString gSearchText;  // process-wide, like the search it feeds

constexpr std::chrono::milliseconds kSearchInterval{100};

} // namespace

ContentSharingWin::ContentSharingWin(QObject* parent) : ContentSharing(parent) {}

ContentSharingWin::~ContentSharingWin() = default;

QString ContentSharingWin::baseName(const QString& path)
{
    // Without a "/" lastIndexOf gives -1, so the whole path is taken. "/tmp/report.v2.pdf" gives
    // "report", ".profile" gives "profile", and a path ending in "/" gives an empty string.
    const QString last = path.mid(path.lastIndexOf('/') + 1);
    const QStringList parts = last.split('.', Qt::SkipEmptyParts);
    return parts.isEmpty() ? QString() : parts.front();
}

QString ContentSharingWin::searchText()
{
    std::lock_guard<std::mutex> lock(gSearchLock);
    return gSearchText;
}

void ContentSharingWin::openFile(const QString& path)
{
    AppLog() << "Content sharing: opening " << path;
    const QString base = baseName(path);
    AppLog() << QString("croped_fileName %1").arg(base);
    {
        std::lock_guard<std::mutex> lock(gSearchLock);
        gSearchText = base;
    }

    lumacast::platform::OpenDocument(path.toStdString());

    // Forgets the previous document's window, so that a search without a match leaves 0 and not a
    // stale handle.
    window_ = 0;
    // An empty name would match any title: an unrelated window would be
    // mirrored to the receiver. It matches none.
    if (base.isEmpty())
        return;
    // The application gets up to the whole wait to show its window; the
    // search ends as soon as the window is there.
    const auto deadline = std::chrono::steady_clock::now() + windowWait_;
    // The search comes before the clock check, so even a wait of zero looks once.
    for (;;) {
        window_ = findWindow(base);
        if (window_ || std::chrono::steady_clock::now() >= deadline)
            return;
        std::this_thread::sleep_for(kSearchInterval);
    }
}

uintptr_t ContentSharingWin::findWindow(const QString& base) const
{
    for (const auto& window : lumacast::platform::TopLevelWindows()) {
        const QString title = QString::fromStdString(window.title);
        if (window.visible && title.contains(base, Qt::CaseInsensitive)) {
            AppLog() << QString("aStr.contains aStr %1").arg(title);
            return window.handle;
        }
    }
    return 0;
}

void ContentSharingWin::resetContentSize() { contentSize_ = {-1, -1}; }

void ContentSharingWin::closeFile() {}

uintptr_t ContentSharingWin::getWindow() { return window_; }

std::pair<int, int> ContentSharingWin::getWindowSize()
{
    int width = 0, height = 0;
    if (window_ && lumacast::platform::WindowOuterSize(window_, &width, &height))
        return {width, height};
    return {-1, -1};
}

void ContentSharingWin::setContentSize(int width, int height) { contentSize_ = {width, height}; }
