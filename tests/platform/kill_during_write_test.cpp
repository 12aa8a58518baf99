// A write killed at any moment leaves the settings file whole: what it held
// before the write or what the write put in, and at most the one temporary
// file beside it, which the next write takes away.
#include "core/errors.h"
#include "core/ini_document.h"
#include "core/int_conversion.h"
#include "core/settings.h"
#include "platform/ini_file_profile.h"
#include "support/reported_rounds.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <iostream>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace mezamerun::platform {
namespace {

namespace fs = std::filesystem;

constexpr int kKills = 400;
// About as long as a write with its fsync takes, so the kills fall anywhere
// from before a write begins to after one has finished.
constexpr int kLongestWaitMicroseconds = 3000;
const std::string kFileName = "Mezamerun.ini";

// The settings file after the round that wrote `top`.
std::string settingsAfterRound(std::int32_t top)
{
    return "; kept by hand\n[OpeningTitle]\nTop=" + std::to_string(top)
        + "\nLeft=195\nStatus=1\n\n[GetGame]\nTop=225\nLeft=185\n";
}

// Which round's complete content the file holds; nothing for any other content.
std::optional<std::int32_t> roundHeld(const std::string& content)
{
    const auto top = core::parseInteger(core::iniValue(content, "OpeningTitle", "Top"));
    if (!top || content != settingsAfterRound(*top))
        return std::nullopt;
    return top;
}

std::vector<std::string> namesBesideTheSettingsFile(const fs::path& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.path().filename() != kFileName)
            names.push_back(entry.path().filename().string());
    }
    return names;
}

// The child: rewrites the file through the program's own settings layer, one
// complete write per round, and reports each finished round on `reports`
// until it is killed. It never returns into the test.
[[noreturn]] void rewriteUntilKilled(const fs::path& dir, std::int32_t firstRound, int reports, pid_t testProcess)
{
    test::dieWithTest(testProcess);
    IniFileProfile profile(dir);
    core::Settings settings(profile, kFileName);
    for (std::int32_t round = firstRound;; ++round) {
        try {
            settings.writeInteger("OpeningTitle", "Top", round);
        } catch (const core::Error&) {
            ::_exit(3);
        }
        test::reportRound(reports, round);
    }
}

TEST(KillDuringWrite, LeavesTheOldOrTheNewFileAndAtMostOneTemporaryFile)
{
    test::TempDir dir;
    const fs::path file = dir.path() / kFileName;
    test::writeFile(file, settingsAfterRound(0));

    IniFileProfile profile(dir.path());
    core::Settings settings(profile, kFileName);
    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> delay(0, kLongestWaitMicroseconds);
    std::int32_t lastRound = 0;
    int temporaryFilesLeft = 0;
    for (int killNumber = 1; killNumber <= kKills; ++killNumber) {
        int pipeEnds[2];
        ASSERT_EQ(::pipe(pipeEnds), 0);
        const pid_t self = ::getpid();
        const pid_t child = ::fork();
        ASSERT_NE(child, -1);
        if (child == 0) {
            ::close(pipeEnds[0]);
            rewriteUntilKilled(dir.path(), lastRound + 1, pipeEnds[1], self);
        }
        ::close(pipeEnds[1]);
        ::usleep(static_cast<useconds_t>(delay(random)));
        ASSERT_EQ(::kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "the writer stopped by itself before kill " << killNumber << ", status " << status;
        const std::int32_t finished = test::lastReportedRound<std::int32_t>(pipeEnds[0]).value_or(lastRound);
        ::close(pipeEnds[0]);

        // The write under way when the kill came was round finished + 1.
        const std::string content = test::readFile(file);
        const auto held = roundHeld(content);
        ASSERT_TRUE(held == finished || held == finished + 1)
            << "after kill " << killNumber << " (last finished round " << finished << ") the file holds:\n" << content;
        lastRound = *held;

        const auto others = namesBesideTheSettingsFile(dir.path());
        ASSERT_LE(others.size(), 1u) << "after kill " << killNumber;
        if (!others.empty()) {
            ASSERT_EQ(others.front(), kFileName + ".tmp") << "after kill " << killNumber;
            ++temporaryFilesLeft;
            // The next write, here the test's own, takes it away.
            settings.writeInteger("OpeningTitle", "Top", ++lastRound);
            ASSERT_EQ(test::readFile(file), settingsAfterRound(lastRound)) << "after kill " << killNumber;
            ASSERT_EQ(namesBesideTheSettingsFile(dir.path()), std::vector<std::string>{}) << "after kill " << killNumber;
        }
    }
    std::cout << kKills << " kills during writes, " << temporaryFilesLeft << " of them left a temporary file; "
              << lastRound << " writes finished, " << temporaryFilesLeft << " of them by the test after a leftover\n";
    RecordProperty("kills", kKills);
    RecordProperty("temporary_files_left", temporaryFilesLeft);
}


// Two copies of the program closing at once (both asked to end at logout)
// write the same file: each write reads the file, changes a value and
// replaces the file, so without taking turns one would lose the other's.
TEST(TwoWriters, WritingTheSameFileAtOnceLoseNoWriteAndLeaveNoTemporaryFile)
{
    constexpr int kWrites = 150;
    test::TempDir dir;
    std::vector<pid_t> writers;
    for (const char* section : {"First", "Second"}) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            IniFileProfile profile(dir.path());
            for (int i = 0; i < kWrites; ++i) {
                if (!profile.writeString(kFileName, section, "Key" + std::to_string(i), std::to_string(i)))
                    ::_exit(1);
            }
            ::_exit(0);
        }
        writers.push_back(pid);
    }
    for (const pid_t pid : writers) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a write was refused";
    }
    const std::string content = test::readFile(dir.path() / kFileName);
    int lost = 0;
    for (const char* section : {"First", "Second"}) {
        for (int i = 0; i < kWrites; ++i)
            lost += core::iniValue(content, section, "Key" + std::to_string(i)) == std::to_string(i) ? 0 : 1;
    }
    EXPECT_EQ(lost, 0) << "of " << 2 * kWrites << " writes";
    EXPECT_TRUE(namesBesideTheSettingsFile(dir.path()).empty());
}

} // namespace
} // namespace mezamerun::platform
