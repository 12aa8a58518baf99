#pragma once

#include "core/local_date_time.h"
#include "core/trouble_channel.h"
#include "wake_trouble.h"
#include "core/wake_timer.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

class QProcess;

namespace mezamerun::power {

// Wakes a suspended machine with a timer on CLOCK_REALTIME_ALARM, which only
// a holder of CAP_WAKE_ALARM may set. The program holds the timer itself where
// it may (as root, or where the login manager grants the capability to the
// seat's user); otherwise its helper mezamerun-wake, which the package gives
// that one capability, holds it for as long as the program keeps the helper's
// standard input open. A helper that ends before its moment is started
// again, first after `firstRestart`, then less and less often. Where neither
// can hold it, the trouble channel hears it, and the user is told until a
// timer is held again or no moment is wanted any more; the alarm still rings
// while the machine is awake.
class LinuxWakeTimer : public core::WakeTimer {
public:
    static constexpr std::chrono::milliseconds kFirstRestart{5000};
    static constexpr std::chrono::milliseconds kSlowestRestart{60000};

    // helperPath: the helper's absolute path, never looked up in PATH.
    // `troubles` must outlive this object.
    LinuxWakeTimer(core::TroubleChannel& troubles, QString helperPath,
                   std::chrono::milliseconds firstRestart = kFirstRestart);
    ~LinuxWakeTimer() override;
    LinuxWakeTimer(const LinuxWakeTimer&) = delete;
    LinuxWakeTimer& operator=(const LinuxWakeTimer&) = delete;

    void scheduleWakeup(const std::optional<core::LocalDateTime>& moment) override;

    bool holdsTimerInProcess() const { return timerFd_ >= 0; }
    // Whether a helper was started for the moment and has not ended.
    bool hasHelper() const { return helper_ != nullptr; }
    // The helper that holds the timer now, or 0.
    qint64 helperPid() const;

    // Beside the running program, where the package installs it.
    static QString helperBesideProgram();

private:
    void hold(const timespec& when);
    void clear();
    bool setInProcess(const timespec& when);
    void closeTimer();
    void startHelper(std::time_t when);
    void endHelper();
    void helperEnded(QProcess* helper, std::time_t when, std::optional<WakeTrouble::Failure> why,
                     const QString& problem);
    void holdAgain();

    QString helperPath_;
    WakeTrouble trouble_;
    std::optional<core::LocalDateTime> scheduled_;
    int timerFd_ = -1;
    std::string inProcessProblem_;
    QObject helpers_; // owns every helper process until it has ended
    QProcess* helper_ = nullptr;
    const std::chrono::milliseconds firstRestart_;
    std::chrono::milliseconds restartWait_{0}; // grows while helpers keep ending early
    QTimer restart_;
};

// The system clock's time of a moment of the local wall clock, by the time
// zone's rules for that date. Empty when the system's time cannot hold it.
std::optional<timespec> realtimeOf(const core::LocalDateTime& moment);

} // namespace mezamerun::power
