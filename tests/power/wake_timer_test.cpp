// Waking a suspended machine for the alarm: the helper mezamerun-wake on its
// own (what it refuses, the timer it holds, as root and as a plain user given
// the capability) and the program's wake timer, held in the process or
// through the helper, read back from the kernel's view of each timer in
// /proc. Most of it needs root, as CI runs it.

#include "core/trouble_channel.h"
#include "power/linux_wake_timer.h"
#include "support/recording_notice.h"
#include "support/temp_dir.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <linux/capability.h>
#include <pwd.h>
#include <sys/syscall.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

using namespace mezamerun;

namespace {

namespace fs = std::filesystem;

const QString kHelper = QStringLiteral(MEZAMERUN_WAKE_HELPER);
constexpr int kRealtimeAlarmClockId = 8; // CLOCK_REALTIME_ALARM, as fdinfo shows it
constexpr const char* kTestUser = "mezamerun-test";

bool isRoot() { return ::geteuid() == 0; }

// A timer as the kernel shows it in /proc/<pid>/fdinfo.
struct HeldTimer {
    int clockId = -1;
    long long secondsLeft = -1;
};

// The wake timers a process holds: timerfds on CLOCK_REALTIME_ALARM.
std::vector<HeldTimer> wakeTimersOf(const std::string& pid)
{
    std::vector<HeldTimer> timers;
    const fs::path process = fs::path("/proc") / pid;
    std::error_code error;
    for (const fs::directory_entry& fd : fs::directory_iterator(process / "fd", error)) {
        std::error_code linkError;
        if (fs::read_symlink(fd.path(), linkError).string() != "anon_inode:[timerfd]")
            continue;
        std::istringstream info(test::readFile(process / "fdinfo" / fd.path().filename()));
        HeldTimer timer;
        for (std::string line; std::getline(info, line);) {
            long long seconds = 0;
            long long nanoseconds = 0;
            if (std::sscanf(line.c_str(), "clockid: %d", &timer.clockId) == 1)
                continue;
            if (std::sscanf(line.c_str(), "it_value: (%lld, %lld)", &seconds, &nanoseconds) == 2)
                timer.secondsLeft = seconds;
        }
        if (timer.clockId == kRealtimeAlarmClockId)
            timers.push_back(timer);
    }
    return timers;
}

std::vector<HeldTimer> wakeTimersOf(qint64 pid) { return wakeTimersOf(std::to_string(pid)); }

// Waits for a child to hold exactly one wake timer (it sets it just after it starts).
// One timer, and set: between creating a timer and setting it a process
// shows it with nothing left to run.
std::vector<HeldTimer> awaitWakeTimer(qint64 pid)
{
    const auto heldAndSet = [pid] {
        const std::vector<HeldTimer> held = wakeTimersOf(pid);
        return held.size() == 1 && held.front().secondsLeft > 0;
    };
    if (!QTest::qWaitFor(heldAndSet, 5000))
        ADD_FAILURE() << "process " << pid << " holds no wake timer";
    return wakeTimersOf(pid);
}

bool processGone(qint64 pid) { return !fs::exists(fs::path("/proc") / std::to_string(pid)); }

// The local wall clock that many seconds from now, as the core reads it.
core::LocalDateTime localIn(std::time_t seconds)
{
    const std::time_t when = std::time(nullptr) + seconds;
    std::tm local{};
    ::localtime_r(&when, &local);
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, 0};
}

QString secondsFromNow(long long seconds)
{
    return QString::number(static_cast<long long>(std::time(nullptr)) + seconds);
}

// Starts a program with its standard input a pipe this test keeps open.
void startHolding(QProcess& process, const QString& program, const QStringList& arguments)
{
    process.setProgram(program);
    process.setArguments(arguments);
    process.start();
    ASSERT_TRUE(process.waitForStarted(5000)) << process.errorString().toStdString();
}

int runToEnd(QProcess& process)
{
    process.closeWriteChannel();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
        return -1;
    }
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// Runs a program to its end, with nothing on its standard input.
struct Finished {
    int exitCode;
    std::string standardError;
};
Finished run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.start();
    const int exitCode = runToEnd(process);
    return {exitCode, process.readAllStandardError().toStdString()};
}

// Takes CAP_WAKE_ALARM out of this thread's effective set while it lives, so
// that the program may not set a wake timer itself although the test runs as
// root. Children it starts get the capability back as root's programs do.
class WithoutWakeAlarmInProcess {
public:
    WithoutWakeAlarmInProcess() { setEffective(false); }
    ~WithoutWakeAlarmInProcess() { setEffective(true); }
    WithoutWakeAlarmInProcess(const WithoutWakeAlarmInProcess&) = delete;
    WithoutWakeAlarmInProcess& operator=(const WithoutWakeAlarmInProcess&) = delete;

private:
    static void setEffective(bool on)
    {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[2]{};
        if (::syscall(SYS_capget, &header, data) != 0)
            return;
        const auto bit = 1u << (CAP_WAKE_ALARM % 32);
        __user_cap_data_struct& word = data[CAP_WAKE_ALARM / 32];
        word.effective = on ? word.effective | bit : word.effective & ~bit;
        ::syscall(SYS_capset, &header, data);
    }
};

bool mayHoldWakeTimerInProcess()
{
    const int fd = ::timerfd_create(CLOCK_REALTIME_ALARM, TFD_CLOEXEC);
    if (fd >= 0)
        ::close(fd);
    return fd >= 0;
}

// The program's trouble channel, keeping its lines and what the user was told.
struct RecordedTroubles {
    std::vector<std::string> lines;
    test::RecordingNotice notice;
    core::TroubleChannel channel{[this](const std::string& line) { lines.push_back(line); }, &notice};
};

// A helper's place that the test fills with what it likes, replaced whole
// so that one still running keeps its own.
void placeHelper(const fs::path& place, const std::string& script)
{
    const fs::path written = place.string() + ".new";
    test::writeFile(written, script);
    fs::permissions(written, fs::perms::owner_all);
    fs::rename(written, place);
}

// The system user the plain-user runs use, made once on this machine.
std::optional<passwd> testUser()
{
    if (!::getpwnam(kTestUser)) {
        const Finished made = run(QStringLiteral("useradd"), {QStringLiteral("--system"),
                                                              QStringLiteral("--no-create-home"),
                                                              QString::fromLatin1(kTestUser)});
        if (made.exitCode != 0 && !::getpwnam(kTestUser))
            ADD_FAILURE() << "useradd: " << made.standardError;
    }
    const passwd* user = ::getpwnam(kTestUser);
    return user ? std::optional(*user) : std::nullopt;
}

TEST(WakeHelper, RefusesAnythingButOneMomentWithinTwoDays)
{
    struct Case {
        const char* what;
        QStringList arguments;
    };
    const Case cases[] = {
        {"no argument", {}},
        {"two arguments", {secondsFromNow(3600), secondsFromNow(3600)}},
        {"an empty string", {QString()}},
        {"letters", {QStringLiteral("abc")}},
        {"a number with a suffix", {secondsFromNow(3600) + QStringLiteral("x")}},
        {"a leading blank", {QStringLiteral(" ") + secondsFromNow(3600)}},
        {"a plus sign", {QStringLiteral("+") + secondsFromNow(3600)}},
        {"a negative number", {QStringLiteral("-3600")}},
        {"a number too large for the clock", {QStringLiteral("99999999999999999999")}},
        {"a past moment", {secondsFromNow(-60)}},
        {"now", {secondsFromNow(0)}},
        {"49 hours ahead", {secondsFromNow(49 * 3600)}},
    };
    for (const Case& c : cases) {
        const Finished finished = run(kHelper, c.arguments);
        EXPECT_EQ(finished.exitCode, 2) << c.what;
        EXPECT_EQ(finished.standardError.rfind("mezamerun-wake: ", 0), 0u) << c.what << ": " << finished.standardError;
        EXPECT_EQ(std::count(finished.standardError.begin(), finished.standardError.end(), '\n'), 1) << c.what;
    }
}

TEST(WakeHelper, HoldsTheTimerUntilItsInputCloses)
{
    if (!isRoot())
        GTEST_SKIP() << "needs root, which may set wake timers";
    QProcess helper;
    startHolding(helper, kHelper, {secondsFromNow(3600)});
    const std::vector<HeldTimer> held = awaitWakeTimer(helper.processId());
    ASSERT_EQ(held.size(), 1u);
    EXPECT_GE(held[0].secondsLeft, 3590);
    EXPECT_LE(held[0].secondsLeft, 3600);

    helper.closeWriteChannel();
    EXPECT_TRUE(helper.waitForFinished(1000)) << "closing its input must end it at once";
    EXPECT_EQ(helper.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(helper.exitCode(), 0);
    EXPECT_TRUE(helper.readAllStandardError().isEmpty());
}

TEST(WakeHelper, EndsWhenTheMomentComes)
{
    if (!isRoot())
        GTEST_SKIP() << "needs root, which may set wake timers";
    QProcess helper;
    startHolding(helper, kHelper, {secondsFromNow(2)});
    // Its input stays open: only the timer can end it.
    EXPECT_TRUE(helper.waitForFinished(5000));
    EXPECT_EQ(helper.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(helper.exitCode(), 0);
}

// As installed: a plain user's copy holds the timer with the capability the
// package gives it, and is refused by the kernel without it.
TEST(WakeHelper, APlainUserNeedsTheCapabilityOnTheHelper)
{
    if (!isRoot())
        GTEST_SKIP() << "needs root, to make a user and give a file a capability";
    const std::optional<passwd> user = testUser();
    ASSERT_TRUE(user);
    test::TempDir dir;
    fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec
                                    | fs::perms::others_read | fs::perms::others_exec);

    struct Case {
        const char* what;
        bool capability;
        int exitCode; // -1: still running, holding the timer
    };
    for (const Case c : {Case{"with the capability", true, -1}, Case{"without it", false, 1}}) {
        const fs::path copy = dir.path() / (c.capability ? "with" : "without") / "mezamerun-wake";
        fs::create_directories(copy.parent_path());
        fs::permissions(copy.parent_path(), fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec,
                        fs::perm_options::add);
        fs::copy_file(kHelper.toStdString(), copy);
        if (c.capability) {
            const Finished setcap = run(QStringLiteral("setcap"),
                                        {QStringLiteral("cap_wake_alarm+ep"), QString::fromStdString(copy)});
            ASSERT_EQ(setcap.exitCode, 0) << "setcap: " << setcap.standardError;
        }
        QProcess helper;
        startHolding(helper, QStringLiteral("setpriv"),
                     {QStringLiteral("--reuid=%1").arg(user->pw_uid), QStringLiteral("--regid=%1").arg(user->pw_gid),
                      QStringLiteral("--clear-groups"), QString::fromStdString(copy),
                      secondsFromNow(3600)});
        if (c.exitCode == -1) {
            const std::vector<HeldTimer> held = awaitWakeTimer(helper.processId());
            ASSERT_EQ(held.size(), 1u) << c.what;
            EXPECT_GE(held[0].secondsLeft, 3590) << c.what;
            EXPECT_EQ(runToEnd(helper), 0) << c.what;
        } else {
            EXPECT_EQ(runToEnd(helper), c.exitCode) << c.what;
            EXPECT_NE(helper.readAllStandardError().indexOf("Operation not permitted"), -1) << c.what;
        }
    }
}

// The local wall-clock moment becomes the system clock's time by the zone's
// rules for that date, summer time included.
TEST(WakeTimerMoment, FollowsTheTimeZonesRulesForThatDate)
{
    struct Case {
        const char* zone;
        core::LocalDateTime moment;
        std::time_t seconds;
        long nanoseconds;
    };
    const Case cases[] = {
        {"UTC0", {2026, 12, 17, 7, 30, 0, 250}, 1797492600, 250'000'000},
        {"JST-9", {2026, 12, 17, 7, 30, 0, 0}, 1797460200, 0},
        {"CET-1CEST,M3.5.0,M10.5.0/3", {2026, 3, 28, 7, 30, 0, 0}, 1774679400, 0},
        // Summer time began that night: an hour earlier than the day before.
        {"CET-1CEST,M3.5.0,M10.5.0/3", {2026, 3, 29, 7, 30, 0, 0}, 1774762200, 0},
    };
    const char* const savedZone = std::getenv("TZ");
    const std::string saved = savedZone ? savedZone : "";
    for (const Case& c : cases) {
        ::setenv("TZ", c.zone, 1);
        ::tzset();
        const std::optional<timespec> when = power::realtimeOf(c.moment);
        ASSERT_TRUE(when) << c.zone;
        EXPECT_EQ(when->tv_sec, c.seconds) << c.zone << " " << c.moment.month << "-" << c.moment.day;
        EXPECT_EQ(when->tv_nsec, c.nanoseconds) << c.zone;
    }
    if (savedZone)
        ::setenv("TZ", saved.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

TEST(LinuxWakeTimer, HeldInTheProcessWhereItMay)
{
    if (!isRoot())
        GTEST_SKIP() << "needs root, which may set wake timers";
    RecordedTroubles troubles;
    {
        power::LinuxWakeTimer timer(troubles.channel, kHelper);
        EXPECT_TRUE(wakeTimersOf("self").empty());
        timer.scheduleWakeup(localIn(3600));
        EXPECT_TRUE(timer.holdsTimerInProcess());
        EXPECT_EQ(timer.helperPid(), 0);
        std::vector<HeldTimer> held = wakeTimersOf("self");
        ASSERT_EQ(held.size(), 1u);
        EXPECT_GE(held[0].secondsLeft, 3590);
        EXPECT_LE(held[0].secondsLeft, 3600);

        timer.scheduleWakeup(localIn(7200));
        held = wakeTimersOf("self");
        ASSERT_EQ(held.size(), 1u) << "moved, not added";
        EXPECT_GE(held[0].secondsLeft, 7190);
        EXPECT_LE(held[0].secondsLeft, 7200);

        timer.scheduleWakeup(std::nullopt);
        EXPECT_FALSE(timer.holdsTimerInProcess());
        EXPECT_TRUE(wakeTimersOf("self").empty());

        timer.scheduleWakeup(localIn(1800));
        EXPECT_EQ(wakeTimersOf("self").size(), 1u);
    }
    EXPECT_TRUE(wakeTimersOf("self").empty()) << "the end of the program clears it";
    EXPECT_TRUE(troubles.notice.told.empty());
    EXPECT_TRUE(troubles.lines.empty());
}

TEST(LinuxWakeTimer, HeldByTheHelperWhereTheProcessMayNot)
{
    if (!isRoot())
        GTEST_SKIP() << "needs root: the helper is started as root's program";
    RecordedTroubles troubles;
    const WithoutWakeAlarmInProcess withoutCapability;
    ASSERT_FALSE(mayHoldWakeTimerInProcess());
    qint64 last = 0;
    {
        power::LinuxWakeTimer timer(troubles.channel, kHelper);
        const core::LocalDateTime inAnHour = localIn(3600);
        timer.scheduleWakeup(inAnHour);
        EXPECT_FALSE(timer.holdsTimerInProcess());
        ASSERT_TRUE(QTest::qWaitFor([&] { return timer.helperPid() != 0; }, 5000));
        const qint64 first = timer.helperPid();
        std::vector<HeldTimer> held = awaitWakeTimer(first);
        ASSERT_EQ(held.size(), 1u);
        EXPECT_GE(held[0].secondsLeft, 3590);
        EXPECT_LE(held[0].secondsLeft, 3600);
        EXPECT_TRUE(wakeTimersOf("self").empty());

        timer.scheduleWakeup(inAnHour);
        EXPECT_EQ(timer.helperPid(), first) << "the same moment again changes nothing";

        timer.scheduleWakeup(localIn(7200));
        ASSERT_TRUE(QTest::qWaitFor([&] { return timer.helperPid() != 0; }, 5000));
        const qint64 second = timer.helperPid();
        EXPECT_NE(second, first);
        held = awaitWakeTimer(second);
        ASSERT_EQ(held.size(), 1u);
        EXPECT_GE(held[0].secondsLeft, 7190);
        EXPECT_TRUE(QTest::qWaitFor([&] { return processGone(first); }, 5000)) << "the old helper ends";

        timer.scheduleWakeup(std::nullopt);
        EXPECT_EQ(timer.helperPid(), 0);
        EXPECT_TRUE(QTest::qWaitFor([&] { return processGone(second); }, 5000)) << "clearing ends the helper";

        timer.scheduleWakeup(localIn(1800));
        ASSERT_TRUE(QTest::qWaitFor([&] { return timer.helperPid() != 0; }, 5000));
        last = timer.helperPid();
        EXPECT_EQ(awaitWakeTimer(last).size(), 1u);
    }
    EXPECT_TRUE(processGone(last)) << "the end of the program ends its helper";
    EXPECT_TRUE(troubles.notice.told.empty());
    EXPECT_TRUE(troubles.lines.empty());
}

// Neither the process nor the helper can hold the timer: the user is told
// while a moment is wanted, and standard error hears the reason once, in one
// line, however often it is tried. Cleared (the alarm disarmed, ringing or
// released), the notice goes; the next moment tells it again.
TEST(LinuxWakeTimer, SaysWhileAMomentIsWantedThatNoWakeTimerCanHold)
{
    const std::string refusal = "mezamerun-wake: cannot create a wake timer: Operation not permitted";
    test::TempDir dir;
    const fs::path refusing = dir.path() / "refusing";
    test::writeFile(refusing, "#!/bin/sh\necho '" + refusal + "' >&2\nexit 1\n");
    const fs::path dying = dir.path() / "dying";
    test::writeFile(dying, "#!/bin/sh\nkill -KILL $$\n");
    for (const fs::path& script : {refusing, dying})
        fs::permissions(script, fs::perms::owner_all);

    struct Case {
        const char* what;
        fs::path helper;
        std::string detail;
    };
    const Case cases[] = {
        {"no helper", dir.path() / "missing" / "mezamerun-wake", "missing/mezamerun-wake did not start"},
        {"a helper that may not either", refusing, refusal},
        {"a helper that dies", dying, "dying ended unexpectedly"},
    };
    const WithoutWakeAlarmInProcess withoutCapability;
    ASSERT_FALSE(mayHoldWakeTimerInProcess());
    const std::vector<core::Trouble> once{core::Trouble::NoWakeTimer};
    const std::vector<core::Trouble> twice{core::Trouble::NoWakeTimer, core::Trouble::NoWakeTimer};
    for (const Case& c : cases) {
        RecordedTroubles troubles;
        const std::vector<test::RecordingNotice::Told>& told = troubles.notice.told;
        power::LinuxWakeTimer timer(troubles.channel, QString::fromStdString(c.helper));
        timer.scheduleWakeup(localIn(3600));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !told.empty(); }, 5000)) << c.what;
        EXPECT_EQ(told, once) << c.what;
        ASSERT_EQ(troubles.lines.size(), 1u) << c.what;
        const std::string& line = troubles.lines[0];
        EXPECT_TRUE(line.starts_with("cannot wake the machine from sleep for the alarm: ")) << c.what << ": " << line;
        EXPECT_TRUE(line.ends_with("; the alarm rings only while the machine is awake")) << c.what << ": " << line;
        EXPECT_NE(line.find("Operation not permitted"), std::string::npos) << c.what << ": " << line;
        EXPECT_NE(line.find(c.detail), std::string::npos) << c.what << ": " << line;

        // Moved, and failing again: the notice stands, and nothing more is said.
        timer.scheduleWakeup(localIn(5400));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !timer.hasHelper(); }, 5000)) << c.what;
        EXPECT_TRUE(troubles.notice.withdrawn.empty()) << c.what;

        timer.scheduleWakeup(std::nullopt);
        EXPECT_EQ(troubles.notice.withdrawn, once) << c.what;

        timer.scheduleWakeup(localIn(7200));
        ASSERT_TRUE(QTest::qWaitFor([&] { return told.size() == 2; }, 5000)) << c.what;
        EXPECT_EQ(told, twice) << c.what;
        EXPECT_TRUE(QTest::qWaitFor([&] { return !timer.hasHelper(); }, 5000)) << c.what;
        EXPECT_EQ(troubles.lines.size(), 1u) << c.what;
    }
}

// A timer held after a failure ends the notice; a failure after that is
// told again, where the user looks and on standard error. Held in between by
// a helper that starts working (one installed in the night), or, as root, by
// the program itself.
TEST(LinuxWakeTimer, SaysAgainWhenItFailsAfterATimerWasHeld)
{
    const std::string refusal = "mezamerun-wake: cannot create a wake timer: Operation not permitted";
    const std::string refusing = "#!/bin/sh\necho '" + refusal + "' >&2\nexit 1\n";
    // Stands in for a helper that holds the timer until its input closes.
    const std::string holding = "#!/bin/sh\nexec cat >/dev/null\n";
    struct Case {
        const char* what;
        bool inProcess;
    };
    for (const Case c : {Case{"a helper that works", false}, Case{"the program itself", true}}) {
        if (c.inProcess && !isRoot())
            continue; // only root may set a wake timer in the test's process
        test::TempDir dir;
        const fs::path helper = dir.path() / "mezamerun-wake";
        placeHelper(helper, refusing);
        RecordedTroubles troubles;
        const std::vector<test::RecordingNotice::Told>& told = troubles.notice.told;
        power::LinuxWakeTimer timer(troubles.channel, QString::fromStdString(helper));
        {
            const WithoutWakeAlarmInProcess withoutCapability;
            ASSERT_FALSE(mayHoldWakeTimerInProcess());
            timer.scheduleWakeup(localIn(3600));
            ASSERT_TRUE(QTest::qWaitFor([&] { return !told.empty(); }, 5000)) << c.what;
        }
        EXPECT_EQ(troubles.lines.size(), 1u) << c.what;

        if (c.inProcess) {
            timer.scheduleWakeup(localIn(7200));
            EXPECT_TRUE(timer.holdsTimerInProcess()) << c.what;
        } else {
            const WithoutWakeAlarmInProcess withoutCapability;
            placeHelper(helper, holding);
            timer.scheduleWakeup(localIn(7200));
            EXPECT_FALSE(timer.holdsTimerInProcess()) << c.what;
            ASSERT_TRUE(QTest::qWaitFor([&] { return !troubles.notice.withdrawn.empty(); }, 5000)) << c.what;
        }
        EXPECT_EQ(troubles.notice.withdrawn, std::vector<core::Trouble>{core::Trouble::NoWakeTimer}) << c.what;
        EXPECT_EQ(told.size(), 1u) << c.what;

        timer.scheduleWakeup(std::nullopt);
        placeHelper(helper, refusing);
        const WithoutWakeAlarmInProcess withoutCapability;
        timer.scheduleWakeup(localIn(10800));
        ASSERT_TRUE(QTest::qWaitFor([&] { return told.size() == 2; }, 5000)) << c.what;
        EXPECT_EQ(told[1], core::Trouble::NoWakeTimer) << c.what;
        ASSERT_EQ(troubles.lines.size(), 2u) << c.what;
        EXPECT_EQ(troubles.lines[1], troubles.lines[0]) << c.what;
    }
}

// A helper killed in the night (an out-of-memory killer, a user's kill) is
// started again; the user is told while no timer is held, and no longer.
TEST(LinuxWakeTimer, AHelperThatEndsEarlyIsStartedAgain)
{
    // Stands in for a helper that holds the timer until its input closes.
    const std::string holding = "#!/bin/sh\nexec cat >/dev/null\n";
    test::TempDir dir;
    const fs::path helper = dir.path() / "mezamerun-wake";
    placeHelper(helper, holding);
    RecordedTroubles troubles;
    const WithoutWakeAlarmInProcess withoutCapability;
    ASSERT_FALSE(mayHoldWakeTimerInProcess());
    power::LinuxWakeTimer timer(troubles.channel, QString::fromStdString(helper), std::chrono::milliseconds(200));
    timer.scheduleWakeup(localIn(3600));
    ASSERT_TRUE(QTest::qWaitFor([&] { return timer.helperPid() != 0; }, 5000));
    const qint64 first = timer.helperPid();

    ::kill(static_cast<pid_t>(first), SIGKILL);
    ASSERT_TRUE(QTest::qWaitFor([&] { return timer.helperPid() != 0 && timer.helperPid() != first; }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !troubles.notice.withdrawn.empty(); }, 5000));
    EXPECT_EQ(troubles.notice.told, std::vector<core::Trouble>{core::Trouble::NoWakeTimer});
    EXPECT_EQ(troubles.notice.withdrawn, std::vector<core::Trouble>{core::Trouble::NoWakeTimer});

    // Cleared, nothing is started again.
    const qint64 second = timer.helperPid();
    timer.scheduleWakeup(std::nullopt);
    EXPECT_TRUE(QTest::qWaitFor([&] { return processGone(second); }, 5000));
    EXPECT_FALSE(QTest::qWaitFor([&] { return timer.hasHelper(); }, 1000));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
