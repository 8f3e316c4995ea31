#pragma once
// The application log as the capture tests read it: every line, kept in
// order, from an observer registered once for the whole run.

#include "foundation/applog/ic_logger_model.h"
#include "foundation/applog/ic_logger_observer.h"

#include <mutex>
#include <string>
#include <vector>

namespace capture_test {

class AppLogRecorder : public ICLoggerObserver {
public:
    static AppLogRecorder& Instance()
    {
        // The model owns it and calls it on the writing thread.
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

    size_t Mark()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_.size();
    }
    // A line written since the mark ends with the text.
    bool SaidSince(size_t mark, const std::string& text)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (size_t i = mark; i < lines_.size(); ++i)
            if (lines_[i].size() >= text.size() &&
                lines_[i].compare(lines_[i].size() - text.size(), text.size(), text) == 0)
                return true;
        return false;
    }

private:
    AppLogRecorder() : ICLoggerObserver(0, "capture-test-log") {}
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

} // namespace capture_test
