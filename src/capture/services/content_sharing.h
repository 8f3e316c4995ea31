#pragma once
// A document the user shares, opened in the application registered for it,
// whose window the client engine then captures alone.

#include <QObject>
#include <QString>

#include <cstdint>
#include <utility>

class ContentSharing : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    ~ContentSharing() override = default;

    virtual void openFile(const QString& path) = 0;
    virtual void resetContentSize() = 0;
    virtual void closeFile() = 0;
    // The window found by the last openFile (an X window id), 0 when none.
    virtual uintptr_t getWindow() = 0;
    virtual std::pair<int, int> getWindowSize() = 0;
    virtual void setContentSize(int width, int height) = 0;

signals:
    void sgContentClosed();
};
