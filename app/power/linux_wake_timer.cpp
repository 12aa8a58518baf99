#include "linux_wake_timer.h"

#include "retry_wait.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QTimer>

#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

namespace mezamerun::power {
namespace {

constexpr const char* kHelperName = "mezamerun-wake";
// A moment this close is reached while the machine is still awake, and the
// helper would refuse it once it has passed on the way.
constexpr std::time_t kNearSeconds = 2;
// Told to end, a helper does so at once; the wait only reaps it. One wait
// for all of them, within the program's bounded end; one still running then
// is killed, which ends it at once.
constexpr int kHelpersEndMs = 300;
constexpr int kKilledHelperEndMs = 100;
// The helper sets its timer as soon as it starts, and ends at once when it
// cannot: one still running this long after its start holds the timer.
constexpr int kHelperHoldsMs = 1000;

std::string errnoText(int error)
{
    return std::strerror(error);
}

} // namespace

std::optional<timespec> realtimeOf(const core::LocalDateTime& moment)
{
    std::tm local{};
    local.tm_year = moment.year - 1900;
    local.tm_mon = moment.month - 1;
    local.tm_mday = moment.day;
    local.tm_hour = moment.hour;
    local.tm_min = moment.minute;
    local.tm_sec = moment.second;
    local.tm_isdst = -1; // summer time as it is on that date, not as it is today
    errno = 0;
    const std::time_t seconds = std::mktime(&local);
    if (seconds == -1 && errno != 0)
        return std::nullopt;
    timespec when{};
    when.tv_sec = seconds;
    when.tv_nsec = static_cast<long>(moment.millisecond) * 1'000'000L;
    return when;
}

LinuxWakeTimer::LinuxWakeTimer(core::TroubleChannel& troubles, QString helperPath,
                               std::chrono::milliseconds firstRestart)
    : helperPath_(std::move(helperPath)), trouble_(troubles), firstRestart_(firstRestart)
{
    restart_.setSingleShot(true);
    QObject::connect(&restart_, &QTimer::timeout, &helpers_, [this] { holdAgain(); });
}

LinuxWakeTimer::~LinuxWakeTimer()
{
    clear();
    // No helper outlives the program: each was told to end; reap them all.
    const QDeadlineTimer helpersEnd(kHelpersEndMs);
    for (QProcess* helper : helpers_.findChildren<QProcess*>()) {
        if (helper->state() == QProcess::NotRunning)
            continue;
        if (!helper->waitForFinished(static_cast<int>(std::max<qint64>(1, helpersEnd.remainingTime())))) {
            helper->kill();
            helper->waitForFinished(kKilledHelperEndMs);
        }
    }
}

QString LinuxWakeTimer::helperBesideProgram()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QString::fromLatin1(kHelperName));
}

qint64 LinuxWakeTimer::helperPid() const
{
    return helper_ ? helper_->processId() : 0;
}

void LinuxWakeTimer::scheduleWakeup(const std::optional<core::LocalDateTime>& moment)
{
    if (moment == scheduled_)
        return;
    scheduled_ = moment;
    restart_.stop();
    restartWait_ = {};
    if (!moment) {
        clear();
        trouble_.noneWanted();
        return;
    }
    const std::optional<timespec> when = realtimeOf(*moment);
    if (!when) {
        clear();
        trouble_.failed(WakeTrouble::Failure::OutOfRange, "the alarm's moment lies outside the system clock's range");
        return;
    }
    hold(*when);
}

// In the program where it may, else through the helper.
void LinuxWakeTimer::hold(const timespec& when)
{
    if (setInProcess(when)) {
        endHelper();
        restartWait_ = {};
        trouble_.held();
        return;
    }
    startHelper(when.tv_sec);
}

void LinuxWakeTimer::clear()
{
    restart_.stop();
    closeTimer();
    endHelper();
}

bool LinuxWakeTimer::setInProcess(const timespec& when)
{
    if (timerFd_ < 0) {
        timerFd_ = ::timerfd_create(CLOCK_REALTIME_ALARM, TFD_CLOEXEC | TFD_NONBLOCK);
        if (timerFd_ < 0) {
            inProcessProblem_ = errnoText(errno);
            return false;
        }
    }
    itimerspec value{};
    value.it_value = when;
    if (::timerfd_settime(timerFd_, TFD_TIMER_ABSTIME, &value, nullptr) == 0)
        return true;
    inProcessProblem_ = errnoText(errno);
    closeTimer();
    return false;
}

void LinuxWakeTimer::closeTimer()
{
    if (timerFd_ >= 0)
        ::close(std::exchange(timerFd_, -1));
}

void LinuxWakeTimer::startHelper(std::time_t when)
{
    endHelper();
    if (when <= std::time(nullptr) + kNearSeconds)
        return;
    auto* helper = new QProcess(&helpers_);
    helper->setProgram(helperPath_);
    helper->setArguments({QString::number(when)});
    // Its standard input stays the pipe QProcess opens: closing it ends the helper.
    helper->setStandardOutputFile(QProcess::nullDevice());
    QObject::connect(helper, &QProcess::errorOccurred, &helpers_, [this, helper, when](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            helperEnded(helper, when, WakeTrouble::Failure::HelperMissing,
                        QStringLiteral("%1 did not start (%2)").arg(helperPath_, helper->errorString()));
    });
    QObject::connect(helper, &QProcess::finished, &helpers_,
                     [this, helper, when](int exitCode, QProcess::ExitStatus status) {
                         const QString said = QString::fromLocal8Bit(helper->readAllStandardError()).trimmed();
                         if (status == QProcess::CrashExit)
                             helperEnded(helper, when, WakeTrouble::Failure::HelperCrashed,
                                         QStringLiteral("%1 ended unexpectedly").arg(helperPath_));
                         else if (exitCode != 0)
                             helperEnded(helper, when, WakeTrouble::Failure::HelperRefused,
                                         said.isEmpty() ? QStringLiteral("%1 failed with exit code %2")
                                                              .arg(helperPath_)
                                                              .arg(exitCode)
                                                        : said);
                         else
                             helperEnded(helper, when, std::nullopt, {});
                     });
    helper_ = helper;
    helper->start();
    QTimer::singleShot(kHelperHoldsMs, helper, [this, helper] {
        if (helper == helper_ && helper->state() == QProcess::Running) {
            restartWait_ = {};
            trouble_.held();
        }
    });
}

void LinuxWakeTimer::endHelper()
{
    if (QProcess* leaving = std::exchange(helper_, nullptr))
        leaving->closeWriteChannel();
}

// why: nothing when the helper ended well, at its moment or when told to.
void LinuxWakeTimer::helperEnded(QProcess* helper, std::time_t when, std::optional<WakeTrouble::Failure> why,
                                 const QString& problem)
{
    helper->deleteLater();
    if (helper != helper_)
        return; // one told to end: whatever it says is past
    helper_ = nullptr;
    if (when <= std::time(nullptr) + kNearSeconds)
        return; // its moment came
    // Ended early (killed, crashed, or refused): tried again, less often each time.
    restartWait_ = nextRetryWait(restartWait_, firstRestart_, kSlowestRestart);
    restart_.start(restartWait_);
    if (!why)
        return;
    std::string details = "its helper failed: " + problem.toStdString();
    if (!inProcessProblem_.empty())
        details = "the program may not set a wake timer itself (" + inProcessProblem_ + "), and " + details;
    trouble_.failed(*why, details);
}

void LinuxWakeTimer::holdAgain()
{
    if (!scheduled_ || helper_)
        return;
    if (const std::optional<timespec> when = realtimeOf(*scheduled_))
        hold(*when);
}

} // namespace mezamerun::power
