/*
 * Measures how long the owning thread goes without serving its timer. Each tick takes the time
 * since the previous one, and account() passes that gap on to the maximum, the log and the report
 * file. start() sets the baseline before the timer runs, and finish() has stop() count the last
 * open gap before it writes the closing line.
 */
#include "app/gui_stall_probe.h"

#include "app/app_log.h"

#include <QFile>
#include <QTimer>

#include <algorithm>
#include <chrono>

using app_detail::AppLog;

const char* const GuiStallProbe::kEnvironmentVariable = "LUMACAST_STALL_PROBE";

GuiStallProbe::GuiStallProbe(QObject* parent) : QObject(parent)
{
    timer_ = new QTimer(this);
    // A tick made late by the timer's own tolerance would count as a gap.
    timer_->setTimerType(Qt::PreciseTimer);
    timer_->setInterval(kBeatMs);
    connect(timer_, &QTimer::timeout, this, &GuiStallProbe::beat);
}

GuiStallProbe::~GuiStallProbe()
{
    if (report_)
        std::fclose(report_);
}

std::int64_t GuiStallProbe::steadyNowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool GuiStallProbe::setReportFile(const QString& path)
{
    if (report_)
        std::fclose(report_);
    // Append mode keeps the lines of earlier runs, and "e" closes the descriptor on exec.
    report_ = std::fopen(QFile::encodeName(path).constData(), "ae");
    return report_ != nullptr;
}

void GuiStallProbe::start()
{
    lastBeat_ = steadyNowMs();
    longest_ = 0;
    running_ = true;
    timer_->start();
}

void GuiStallProbe::stop()
{
    // Without this, a second stop() would count the idle time since the first as a gap.
    if (!running_)
        return;
    beat();
    running_ = false;
    timer_->stop();
}

void GuiStallProbe::reset()
{
    longest_ = 0;
    lastBeat_ = steadyNowMs();
}

std::int64_t GuiStallProbe::longestGapMs() const
{
    // No tick arrives while the thread is held, so the open gap is measured here: with longest_ at
    // 40 and the last beat 90 ms ago, the result is 90.
    return running_ ? std::max(longest_, steadyNowMs() - lastBeat_) : longest_;
}

void GuiStallProbe::finish()
{
    stop();
    if (!report_)
        return;
    std::fprintf(report_, "{\"longest_ms\":%lld,\"at\":%lld,\"end\":true}\n", static_cast<long long>(longest_),
                 static_cast<long long>(steadyNowMs()));
    std::fflush(report_);
}

void GuiStallProbe::mark(const char* name)
{
    if (!report_)
        return;
    std::fprintf(report_, "{\"mark\":\"%s\",\"at\":%lld}\n", name, static_cast<long long>(steadyNowMs()));
    std::fflush(report_);
}

void GuiStallProbe::beat()
{
    const std::int64_t now = steadyNowMs();
    account(lastBeat_, now);
    lastBeat_ = now;
}

void GuiStallProbe::account(std::int64_t from, std::int64_t to)
{
    const std::int64_t gap = to - from;
    longest_ = std::max(longest_, gap);
    if (gap >= kLogMs)
        AppLog(3) << "The window's thread was held for " << gap << " ms";
    if (report_ && gap > kReportMs) {
        std::fprintf(report_, "{\"gap_ms\":%lld,\"from\":%lld,\"to\":%lld}\n", static_cast<long long>(gap),
                     static_cast<long long>(from), static_cast<long long>(to));
        std::fflush(report_);
    }
}
