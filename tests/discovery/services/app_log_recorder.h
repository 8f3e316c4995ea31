#pragma once
// The application log lines of a suite, kept in order from an observer
// registered once for the whole run (the model owns it), so a test can look
// for the lines it expects.
#include <QCoreApplication>

#include <mutex>
#include <string>
#include <vector>

#include "foundation/applog/ic_logger_model.h"
#include "foundation/applog/ic_logger_observer.h"

namespace servicestest {

class AppLogRecorder : public ICLoggerObserver {
public:
    static AppLogRecorder& instance()
    {
        static AppLogRecorder* recorder = [] {
            auto* r = new AppLogRecorder;
            ICLoggerModel::mpInstance()->mpAddObserver(r, false);
            return r;
        }();
        return *recorder;
    }

    void mpSlotInitialize() override {}
    void mpSlotFinalize() override {}
    void mpSlotLogEvent(ICLoggerItem item) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.push_back(item.text().toStdString());
    }

    size_t mark()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_.size();
    }
    // Lines written since the mark that hold the text (lines of other
    // threads reach the observer queued: they are taken in first).
    size_t countSince(size_t mark, const std::string& text)
    {
        QCoreApplication::processEvents();
        std::lock_guard<std::mutex> lock(mutex_);
        size_t count = 0;
        for (size_t i = mark; i < lines_.size(); ++i)
            count += lines_[i].find(text) != std::string::npos ? 1 : 0;
        return count;
    }

private:
    AppLogRecorder() : ICLoggerObserver(0, "services-test-log") {}
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

}  // namespace servicestest
