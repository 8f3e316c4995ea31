#pragma once
// A heartbeat on the thread that owns the probe (the GUI thread): a timer
// beats every kBeatMs, and the time between two beats is how long the
// thread could not serve its events. The probe keeps the longest such gap
// since it started (or was reset); the gap still running counts too.
//
// With a report file, every gap longer than kReportMs is appended to it as
// a JSON line with its ends on the steady clock (CLOCK_MONOTONIC, in ms),
//   {"gap_ms":N,"from":T0,"to":T1}
// so that a test or benchmark can take the longest gap inside a window of
// its own clock. finish() appends {"longest_ms":N,"at":T,"end":true};
// mark() appends {"mark":"NAME","at":T} for a moment worth timing (the
// program marks "quit" when quitting begins and "down" when everything but
// the process's own exit is done).
//
// The program starts one when LUMACAST_STALL_PROBE names a file (see
// main.cpp); gaps of a quarter second or more also go to the application
// log, whatever the setting.

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <cstdint>
#include <cstdio>

class QTimer;

class GuiStallProbe : public QObject {
    Q_OBJECT
public:
    static constexpr int kBeatMs = 5;
    static constexpr int kReportMs = 20;
    static constexpr int kLogMs = 250;
    // The environment variable that names the report file of the program.
    static const char* const kEnvironmentVariable;

    explicit GuiStallProbe(QObject* parent = nullptr);
    ~GuiStallProbe() override;

    // Appends to this file from now on (false when it cannot be opened).
    bool setReportFile(const QString& path);
    void start();
    // Counts the gap up to now and stops beating.
    void stop();
    // The longest gap since start() or reset(), including the running one.
    std::int64_t longestGapMs() const;
    void reset();
    // stop(), then the closing line of the report file.
    void finish();
    void mark(const char* name);

    // Milliseconds on the steady clock the report file uses.
    static std::int64_t steadyNowMs();

private:
    void beat();
    void account(std::int64_t from, std::int64_t to);

    QTimer* timer_ = nullptr;
    std::FILE* report_ = nullptr;
    std::int64_t lastBeat_ = 0;
    std::int64_t longest_ = 0;
    bool running_ = false;
};
