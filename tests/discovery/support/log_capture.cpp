/*
 * Replaces Qt's message handler during static initialisation and keeps each message's text in one
 * process-wide list, which tests clear and search. Handler and queries share a mutex, because Qt
 * may log from any thread.
 */
#include "discovery/support/log_capture.h"

#include <QString>
#include <QtGlobal>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace discoverytest {

namespace {

std::mutex& logLock()
{
    // Created on first use, so a message logged while other static objects are still being set up
    // finds a ready mutex; the list below works the same way.
    static std::mutex lock;
    return lock;
}

std::vector<std::string>& lines()
{
    static std::vector<std::string> captured;
    return captured;
}

void capture(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    static const bool verbose = std::getenv("LUMACAST_TEST_VERBOSE") != nullptr;
    const std::string text = message.toStdString();
    static const auto start = std::chrono::steady_clock::now();
    if (verbose)
        std::fprintf(stderr, "[qt %d %6lld ms] %s\n", static_cast<int>(type),
                     static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                std::chrono::steady_clock::now() - start)
                                                .count()),
                     text.c_str());
    std::lock_guard<std::mutex> guard(logLock());
    // Once the list is full, new messages are dropped until clearLog() runs.
    if (lines().size() < 100000)
        lines().push_back(text);
}

const bool installed = [] {
    qInstallMessageHandler(capture);
    return true;
}();

}  // namespace

void clearLog()
{
    std::lock_guard<std::mutex> guard(logLock());
    lines().clear();
}

std::vector<std::string> logLines()
{
    std::lock_guard<std::mutex> guard(logLock());
    return lines();
}

bool logContains(const std::string& text)
{
    // Must not take the lock itself: logCount() does, and the mutex is not recursive.
    return logCount(text) > 0;
}

size_t logCount(const std::string& text)
{
    std::lock_guard<std::mutex> guard(logLock());
    // Counts matching lines, not matches: a line holding the text twice counts once.
    return static_cast<size_t>(std::count_if(lines().begin(), lines().end(), [&](const std::string& line) {
        return line.find(text) != std::string::npos;
    }));
}

}  // namespace discoverytest
