#pragma once
// Content sharing on the desktop: the document is opened by the desktop's
// handler for it, and its window is the first visible top-level window whose
// title contains the document's base name.

#include "capture/services/content_sharing.h"

#include <chrono>

class ContentSharingWin : public ContentSharing {
    Q_OBJECT

public:
    explicit ContentSharingWin(QObject* parent = nullptr);
    ~ContentSharingWin() override;

    void openFile(const QString& path) override;
    void resetContentSize() override;
    void closeFile() override;
    uintptr_t getWindow() override;
    std::pair<int, int> getWindowSize() override;
    void setContentSize(int width, int height) override;

    // What the window search looks for: the last part of the path cut before
    // its first "." (empty parts skipped).
    static QString baseName(const QString& path);
    // The text the last openFile of the process searched for.
    static QString searchText();

    // How long openFile waits for the document's window (3 s by default).
    void setWindowWait(std::chrono::milliseconds wait) { windowWait_ = wait; }
    std::pair<int, int> contentSize() const { return contentSize_; }

private:
    uintptr_t findWindow(const QString& base) const;

    std::pair<int, int> contentSize_{-1, -1};
    uintptr_t window_ = 0;
    std::chrono::milliseconds windowWait_{3000};
};
