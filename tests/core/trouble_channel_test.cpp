#include "core/trouble_channel.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace mezamerun::core;

namespace {

struct Recorded {
    std::vector<std::string> lines;
    std::vector<std::pair<std::string, Trouble>> notices; // "tell" or "withdraw"
};

class RecordingNotice : public UserNotice {
public:
    explicit RecordingNotice(Recorded& recorded) : recorded_(recorded) {}
    void tell(Trouble trouble) override { recorded_.notices.emplace_back("tell", trouble); }
    void withdraw(Trouble trouble) override { recorded_.notices.emplace_back("withdraw", trouble); }

private:
    Recorded& recorded_;
};

class TroubleChannelTest : public testing::Test {
protected:
    Recorded recorded;
    RecordingNotice notice{recorded};
    TroubleChannel channel{[this](const std::string& line) { recorded.lines.push_back(line); }, &notice};
};

} // namespace

// A device that fails every second with a new figure in its words says so once.
TEST_F(TroubleChannelTest, aProblemIsSaidOncePerKindWhateverItsDetail)
{
    channel.problem({"alsa", "late"}, "the beep could only have started 312 ms after it was asked");
    channel.problem({"alsa", "late"}, "the beep could only have started 1270 ms after it was asked");
    channel.problem({"alsa", "open"}, "the device cannot be opened");
    channel.problem({"sound server", "late"}, "the sound server answered late");

    EXPECT_EQ(recorded.lines, (std::vector<std::string>{"the beep could only have started 312 ms after it was asked",
                                                        "the device cannot be opened",
                                                        "the sound server answered late"}));
}

TEST_F(TroubleChannelTest, aSourceThatWorkedAgainSaysItsProblemsAgain)
{
    channel.problem({"alsa", "late"}, "late once");
    channel.problem({"sound server", "stall"}, "no answer");
    channel.sourceWorking("alsa");
    channel.problem({"alsa", "late"}, "late again");
    channel.problem({"sound server", "stall"}, "no answer still");

    EXPECT_EQ(recorded.lines, (std::vector<std::string>{"late once", "no answer", "late again"}));
}

// A source with several troubles at once: the one that recovered is news
// again, the one that stands is not said again.
TEST_F(TroubleChannelTest, aKindThatWorkedAgainSaysItsProblemAgainAndNoOtherKind)
{
    channel.problem({"output level", "record"}, "the record is damaged");
    channel.problem({"output level", "no-server"}, "no server");
    channel.working({"output level", "no-server"});
    channel.problem({"output level", "record"}, "the record is damaged still");
    channel.problem({"output level", "no-server"}, "no server again");

    EXPECT_EQ(recorded.lines,
              (std::vector<std::string>{"the record is damaged", "no server", "no server again"}));
}

TEST_F(TroubleChannelTest, theUserIsToldWhileATroubleStandsAndAgainAfterItEnded)
{
    channel.begin(Trouble::Unheard, "muted");
    channel.begin(Trouble::Unheard, "still muted");
    EXPECT_TRUE(channel.stands(Trouble::Unheard));
    channel.end(Trouble::Unheard);
    channel.end(Trouble::Unheard);
    EXPECT_FALSE(channel.stands(Trouble::Unheard));
    channel.end(Trouble::NoSound); // never began
    channel.begin(Trouble::Unheard, "muted again");

    EXPECT_EQ(recorded.notices, (std::vector<std::pair<std::string, Trouble>>{
                                    {"tell", Trouble::Unheard}, {"withdraw", Trouble::Unheard}, {"tell", Trouble::Unheard}}));
}

// The user reads what the trouble means to them; the reason, in the words of
// the layer that met it, is for whoever reads standard error: a line when
// the trouble begins, not each time it is reported while it stands.
TEST_F(TroubleChannelTest, theDetailsAreALineWhenATroubleBegins)
{
    channel.begin(Trouble::NoKeepAwake, "logind refused; no session bus");
    channel.begin(Trouble::NoKeepAwake, "logind refused again");
    channel.begin(Trouble::NoLidLock, "logind refused the lid lock");
    channel.end(Trouble::NoKeepAwake);
    channel.begin(Trouble::NoKeepAwake, "no answer within 3 s");

    EXPECT_EQ(recorded.lines, (std::vector<std::string>{"logind refused; no session bus", "logind refused the lid lock",
                                                        "no answer within 3 s"}));
    EXPECT_EQ(recorded.notices,
              (std::vector<std::pair<std::string, Trouble>>{{"tell", Trouble::NoKeepAwake},
                                                           {"tell", Trouble::NoLidLock},
                                                           {"withdraw", Trouble::NoKeepAwake},
                                                           {"tell", Trouble::NoKeepAwake}}));
}

// Standard error is read a line at a time: a layer's several failures stay
// one report, and a trouble with nothing to add writes no empty line.
TEST_F(TroubleChannelTest, theDetailsLineIsOneLine)
{
    const struct {
        const char* details;
        std::vector<std::string> lines;
    } cases[] = {
        {"the sound server: refused\nthe sound card: busy", {"the sound server: refused; the sound card: busy"}},
        {"one failure", {"one failure"}},
        {"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.details);
        recorded.lines.clear();
        channel.begin(Trouble::NoSound, c.details);
        channel.end(Trouble::NoSound);
        EXPECT_EQ(recorded.lines, c.lines);
    }
}

// Several layers meet the same trouble at once: one of them tells the user,
// and its reason is the one line written.
TEST(TroubleChannelAcrossThreads, aTroubleBegunOnSeveralThreadsAtOnceIsToldAndSaidOnce)
{
    std::mutex mutex;
    std::vector<std::string> lines;
    Recorded recorded;
    RecordingNotice notice{recorded};
    TroubleChannel channel(
        [&](const std::string& line) {
            const std::lock_guard lock(mutex);
            lines.push_back(line);
        },
        &notice);
    std::vector<std::thread> layers;
    for (int layer = 0; layer < 8; ++layer)
        layers.emplace_back([&channel] { channel.begin(Trouble::NoSound, "no route"); });
    for (std::thread& layer : layers)
        layer.join();

    EXPECT_EQ(lines, std::vector<std::string>{"no route"});
    EXPECT_EQ(recorded.notices, (std::vector<std::pair<std::string, Trouble>>{{"tell", Trouble::NoSound}}));
}

TEST(TroubleChannelWithoutNotice, saysItsLinesAll)
{
    std::vector<std::string> lines;
    TroubleChannel channel([&lines](const std::string& line) { lines.push_back(line); });
    channel.begin(Trouble::NoSound, "nothing plays");
    channel.problem({"bell", "only"}, "only the bell is left");
    EXPECT_TRUE(channel.stands(Trouble::NoSound));
    EXPECT_EQ(lines, (std::vector<std::string>{"nothing plays", "only the bell is left"}));
}
