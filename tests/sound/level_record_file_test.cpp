// The record of the user's levels on disk, as every running copy of the
// program shares it: private, gone once empty, never followed through a
// symlink, taken in turns, and whole after a writer is killed at any moment.
#include "sound/level_record_file.h"
#include "support/reported_rounds.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace mezamerun::sound {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kFivePercent = core::kNormalVolume / 20;
const core::SinkLevel kMutedQuiet{{true, kFivePercent}, {kFivePercent, kFivePercent}};
const core::SinkLevel kRaised{{false, core::kLeastRingingVolume}, {core::kLeastRingingVolume, core::kLeastRingingVolume}};

mode_t modeOf(const fs::path& path)
{
    struct stat info = {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

std::set<std::string> namesIn(const fs::path& directory)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory))
        names.insert(entry.path().filename().string());
    return names;
}

// A session of its own: XDG_RUNTIME_DIR in a fresh temporary directory.
class RecordFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* previous = std::getenv("XDG_RUNTIME_DIR");
        if (previous)
            previousRuntime_ = previous;
        ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
        auto found = LevelRecordFile::inRuntimeDirectory();
        ASSERT_TRUE(found);
        file.emplace(*found);
    }
    void TearDown() override
    {
        if (previousRuntime_)
            ::setenv("XDG_RUNTIME_DIR", previousRuntime_->c_str(), 1);
        else
            ::unsetenv("XDG_RUNTIME_DIR");
    }

    // The record as read by another copy; nothing when it is damaged.
    std::optional<core::LevelRecord> recordOnDisk() const
    {
        if (!fs::exists(file->file()))
            return core::LevelRecord{};
        return core::parseLevelRecord(test::readFile(file->file()));
    }

    test::TempDir runtime;
    std::optional<LevelRecordFile> file;

private:
    std::optional<std::string> previousRuntime_;
};

TEST_F(RecordFileTest, LivesInTheSessionRuntimeDirectoryOrNowhere)
{
    EXPECT_EQ(file->directory(), runtime.path() / "mezamerun");
    EXPECT_EQ(file->file(), runtime.path() / "mezamerun" / "levels");
    for (const char* notAbsolute : {"", "run/user/1000", "./run"}) {
        ::setenv("XDG_RUNTIME_DIR", notAbsolute, 1);
        EXPECT_FALSE(LevelRecordFile::inRuntimeDirectory()) << "XDG_RUNTIME_DIR=\"" << notAbsolute << '"';
    }
    ::unsetenv("XDG_RUNTIME_DIR");
    EXPECT_FALSE(LevelRecordFile::inRuntimeDirectory()) << "no runtime directory: the caller keeps it in memory";
    EXPECT_EQ(namesIn(runtime.path()), std::set<std::string>{}) << "nothing made by merely looking";
}

TEST_F(RecordFileTest, IsPrivateWhateverTheUmaskAndGoesOnceEmpty)
{
    const mode_t previousMask = ::umask(0);
    const auto ringer = thisRinger();
    core::RaiseAnswer answer;
    EXPECT_EQ(file->update([&](core::LevelRecord& record) {
        answer = core::holdForRing(record, ringer, "speaker", kMutedQuiet, kRaised);
    }), std::nullopt);
    ::umask(previousMask);
    EXPECT_TRUE(answer.held);
    EXPECT_EQ(modeOf(file->directory()), 0700u);
    EXPECT_EQ(modeOf(file->file()), 0600u);
    EXPECT_EQ(recordOnDisk(), (core::LevelRecord{{{"speaker", kMutedQuiet, kRaised, {ringer}}}}));

    // A second copy reads it and joins.
    const core::RingerId other{ringer.pid + 1, 5};
    EXPECT_EQ(file->update([&](core::LevelRecord& record) {
        answer = core::holdForRing(record, other, "speaker", kRaised, kRaised);
    }), std::nullopt);
    EXPECT_TRUE(answer.joined);
    EXPECT_EQ(answer.user, kMutedQuiet);

    std::vector<core::RecordedOutput> toPutBack;
    for (const core::RingerId& ending : {ringer, other}) {
        EXPECT_EQ(file->update([&](core::LevelRecord& record) { toPutBack = core::endRing(record, ending); }),
                  std::nullopt);
    }
    ASSERT_EQ(toPutBack.size(), 1u);
    EXPECT_TRUE(fs::exists(file->file())) << "kept until the put-back is done";
    EXPECT_EQ(file->update([&](core::LevelRecord& record) { core::putBackDone(record, "speaker"); }), std::nullopt);
    EXPECT_FALSE(fs::exists(file->file()));
    EXPECT_EQ(namesIn(file->directory()), std::set<std::string>{}) << "no temporary file left";
    EXPECT_TRUE(fs::is_directory(file->directory())) << "the directory carries the lock, and stays";
    EXPECT_EQ(file->update([](core::LevelRecord&) {}), std::nullopt) << "nothing recorded, nothing to do";
    EXPECT_FALSE(fs::exists(file->file()));
}

// What is not the program's own file is left alone, and the change is not
// made on a record read from it.
TEST_F(RecordFileTest, LeavesAloneWhatIsNotItsOwnRecord)
{
    const std::string elsewhereText = "the user's own file\n";
    struct Case {
        const char* name;
        std::function<void(const fs::path& directory, const fs::path& elsewhere)> prepare;
    };
    std::vector<Case> cases = {
        {"the record a symlink to another file",
         [](const fs::path& directory, const fs::path& elsewhere) {
             fs::create_directory(directory);
             fs::create_symlink(elsewhere / "file", directory / "levels");
         }},
        {"the directory a symlink to another directory",
         [](const fs::path& directory, const fs::path& elsewhere) { fs::create_directory_symlink(elsewhere, directory); }},
        {"the directory a file", [](const fs::path& directory, const fs::path&) { test::writeFile(directory, "x"); }},
        {"the record a pipe, which would block a reader",
         [](const fs::path& directory, const fs::path&) {
             fs::create_directory(directory);
             ASSERT_EQ(::mkfifo((directory / "levels").c_str(), 0600), 0);
         }},
        {"a damaged record",
         [](const fs::path& directory, const fs::path&) {
             fs::create_directory(directory);
             test::writeFile(directory / "levels", "mezamerun levels 1\noutput speaker\nbefore 1 32");
         }},
        {"a record of a later version",
         [](const fs::path& directory, const fs::path&) {
             fs::create_directory(directory);
             test::writeFile(directory / "levels", "mezamerun levels 2\nend\n");
         }},
    };
    if (::geteuid() == 0) {
        cases.push_back({"the record owned by another user", [](const fs::path& directory, const fs::path&) {
                             fs::create_directory(directory);
                             test::writeFile(directory / "levels", "mezamerun levels 1\nend\n");
                             ASSERT_EQ(::chown((directory / "levels").c_str(), 65534, 65534), 0);
                         }});
        cases.push_back({"the directory owned by another user", [](const fs::path& directory, const fs::path&) {
                             fs::create_directory(directory);
                             ASSERT_EQ(::chown(directory.c_str(), 65534, 65534), 0);
                         }});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const test::TempDir elsewhere;
        test::writeFile(elsewhere.path() / "file", elsewhereText);
        std::error_code ec;
        fs::remove_all(file->directory(), ec);
        c.prepare(file->directory(), elsewhere.path());
        const auto namesBefore = fs::is_directory(file->directory()) ? namesIn(file->directory())
                                                                      : std::set<std::string>{};
        std::string contentBefore;
        if (fs::is_regular_file(file->file()))
            contentBefore = test::readFile(file->file());

        bool changed = false;
        const auto failure = file->update([&](core::LevelRecord& record) {
            changed = true;
            core::holdForRing(record, thisRinger(), "speaker", kMutedQuiet, kRaised);
        });
        ASSERT_TRUE(failure);
        EXPECT_NE(failure->find(file->directory().string()), std::string::npos) << *failure;
        EXPECT_FALSE(changed);
        EXPECT_EQ(test::readFile(elsewhere.path() / "file"), elsewhereText);
        EXPECT_EQ(namesIn(elsewhere.path()), std::set<std::string>{"file"});
        if (fs::is_directory(file->directory())) {
            EXPECT_EQ(namesIn(file->directory()), namesBefore);
        }
        if (!contentBefore.empty()) {
            EXPECT_EQ(test::readFile(file->file()), contentBefore);
        }
        fs::remove_all(file->directory(), ec);
    }
}

// Another copy keeping its turn (stopped in a debugger, a stalled disk) does
// not hold up the sound thread for longer than a moment.
TEST_F(RecordFileTest, WaitsForAnotherCopysTurnOnlyAMoment)
{
    ASSERT_EQ(file->update([](core::LevelRecord&) {}), std::nullopt);
    const int held = ::open(file->directory().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    bool changed = false;
    const auto start = std::chrono::steady_clock::now();
    const auto failure = file->update([&](core::LevelRecord&) { changed = true; });
    const auto waited = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(failure);
    EXPECT_NE(failure->find("locked by another copy"), std::string::npos) << *failure;
    EXPECT_FALSE(changed);
    EXPECT_GE(waited, LevelRecordFile::kLongestWait);
    EXPECT_LT(waited, std::chrono::seconds(2));

    ::close(held);
    EXPECT_EQ(file->update([&](core::LevelRecord&) { changed = true; }), std::nullopt);
    EXPECT_TRUE(changed);
}

// Two copies ringing at once each record their outputs, one update after
// the other's: without taking turns, one would write back a record read
// before the other's change and lose it.
TEST_F(RecordFileTest, TwoCopiesUpdatingAtOnceLoseNoUpdate)
{
    constexpr int kUpdates = 150;
    std::vector<pid_t> copies;
    for (int copy = 0; copy < 2; ++copy) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            const core::RingerId self = thisRinger();
            int exitCode = 0;
            for (int i = 0; i < kUpdates && exitCode == 0; ++i) {
                const std::string sink = "copy " + std::to_string(copy) + " output " + std::to_string(i);
                // A turn missed under a loaded machine is tried again, as
                // the sound thread does a second later.
                std::optional<std::string> failure;
                for (int attempt = 0; attempt < 5; ++attempt) {
                    failure = file->update([&](core::LevelRecord& record) {
                        core::holdForRing(record, self, sink, kMutedQuiet, kRaised);
                    });
                    if (!failure || failure->find("locked by another copy") == std::string::npos)
                        break;
                }
                if (failure) {
                    std::cerr << *failure << '\n';
                    exitCode = 1;
                }
                // The sound thread updates about once a second, never in a
                // loop that would keep the other copy from its turn.
                ::usleep(2000);
            }
            ::_exit(exitCode);
        }
        copies.push_back(pid);
    }
    for (const pid_t pid : copies) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "an update failed";
    }
    const auto record = recordOnDisk();
    ASSERT_TRUE(record);
    int lost = 0;
    for (int copy = 0; copy < 2; ++copy) {
        for (int i = 0; i < kUpdates; ++i)
            lost += record->find("copy " + std::to_string(copy) + " output " + std::to_string(i)) ? 0 : 1;
    }
    EXPECT_EQ(lost, 0) << "of " << 2 * kUpdates << " updates";
    EXPECT_EQ(namesIn(file->directory()), std::set<std::string>{"levels"});
}

// The record after the round that set `round` as the alarm's volume.
core::LevelRecord recordAfterRound(std::uint32_t round, const core::RingerId& writer)
{
    return {{{"speaker", kMutedQuiet, {{false, round}, {round, round}}, {writer}}}};
}

// The child: updates the record once per round, reporting each finished
// round on `reports`, until it is killed. It never returns into the test.
[[noreturn]] void updateUntilKilled(const LevelRecordFile& file, std::uint32_t firstRound, int reports,
                                     pid_t testProcess)
{
    test::dieWithTest(testProcess);
    const core::RingerId self = thisRinger();
    // Started: the test's random wait begins.
    test::reportRound(reports, firstRound - 1);
    for (std::uint32_t round = firstRound;; ++round) {
        if (file.update([&](core::LevelRecord& record) { record = recordAfterRound(round, self); }))
            ::_exit(3);
        test::reportRound(reports, round);
    }
}

// SIGKILL (or a power cut) at any moment of an update leaves the record as
// it was before the update or after it, never damaged, and at most the one
// temporary file beside it, which the next update takes away.
TEST_F(RecordFileTest, AWriterKilledAtAnyMomentLeavesAWholeRecord)
{
    constexpr int kKills = 300;
    // About as long as two updates with their fsyncs take, so the kills fall
    // anywhere from before an update begins to after one has finished.
    constexpr int kLongestWaitMicroseconds = 30000;
    const auto seed = std::random_device{}();
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> delay(0, kLongestWaitMicroseconds);
    SCOPED_TRACE("random seed " + std::to_string(seed));

    std::uint32_t lastRound = 0;
    ASSERT_EQ(file->update([&](core::LevelRecord& record) { record = recordAfterRound(0, thisRinger()); }),
              std::nullopt);
    int temporaryFilesLeft = 0;
    for (int kill = 1; kill <= kKills; ++kill) {
        int pipeEnds[2];
        ASSERT_EQ(::pipe(pipeEnds), 0);
        const pid_t self = ::getpid();
        const pid_t child = ::fork();
        ASSERT_NE(child, -1);
        if (child == 0) {
            ::close(pipeEnds[0]);
            updateUntilKilled(*file, lastRound + 1, pipeEnds[1], self);
        }
        ::close(pipeEnds[1]);
        std::uint32_t started = 0;
        ASSERT_EQ(::read(pipeEnds[0], &started, sizeof started), static_cast<ssize_t>(sizeof started));
        ::usleep(static_cast<useconds_t>(delay(random)));
        ASSERT_EQ(::kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "the writer stopped by itself before kill " << kill << ", status " << status;
        const std::uint32_t finished = test::lastReportedRound<std::uint32_t>(pipeEnds[0]).value_or(lastRound);
        ::close(pipeEnds[0]);

        // The update under way when the kill came was round finished + 1.
        const auto record = recordOnDisk();
        ASSERT_TRUE(record) << "after kill " << kill << " the file holds:\n" << test::readFile(file->file());
        ASSERT_EQ(record->outputs.size(), 1u) << "after kill " << kill;
        const std::uint32_t held = record->outputs[0].set.level.volume;
        ASSERT_TRUE(held == finished || held == finished + 1)
            << "after kill " << kill << " (last finished round " << finished << ") the record holds round " << held;
        ASSERT_EQ(*record, recordAfterRound(held, record->outputs[0].ringers.at(0))) << "after kill " << kill;
        lastRound = held;

        const auto names = namesIn(file->directory());
        if (names.size() > 1) {
            ASSERT_EQ(names, (std::set<std::string>{"levels", "levels.tmp"})) << "after kill " << kill;
            ++temporaryFilesLeft;
            ASSERT_EQ(file->update([&](core::LevelRecord& r) { r = recordAfterRound(++lastRound, thisRinger()); }),
                      std::nullopt);
            ASSERT_EQ(namesIn(file->directory()), std::set<std::string>{"levels"}) << "after kill " << kill;
        }
    }
    std::cout << kKills << " kills during updates, " << temporaryFilesLeft << " of them left a temporary file; "
              << lastRound << " updates finished\n";
}

TEST(Ringer, IsAliveWhileItsOwnProcessRuns)
{
    const core::RingerId self = thisRinger();
    EXPECT_EQ(self.pid, ::getpid());
    EXPECT_GT(self.startTime, 0u);
    EXPECT_TRUE(ringerAlive(self));
    EXPECT_FALSE(ringerAlive({self.pid, self.startTime + 1})) << "a later process given the same pid";
    EXPECT_FALSE(ringerAlive({0, self.startTime}));
    EXPECT_FALSE(ringerAlive({-1, self.startTime}));

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        ::pause();
        ::_exit(0);
    }
    const auto childRinger = ringerOf(child);
    ASSERT_TRUE(childRinger);
    EXPECT_TRUE(ringerAlive(*childRinger));
    EXPECT_NE(*childRinger, self);

    ASSERT_EQ(::kill(child, SIGKILL), 0);
    // Ended but not yet waited for: a zombie rings no more.
    siginfo_t info = {};
    ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT), 0);
    EXPECT_FALSE(ringerAlive(*childRinger)) << "a zombie";
    EXPECT_FALSE(ringerOf(child));
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    EXPECT_FALSE(ringerAlive(*childRinger));
    EXPECT_FALSE(ringerOf(child));
}

} // namespace
} // namespace mezamerun::sound
