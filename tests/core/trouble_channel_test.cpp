#include "core/trouble_channel.h"

#include <gtest/gtest.h>

#include <string>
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
    void tell(Trouble trouble, std::string_view) override { recorded_.notices.emplace_back("tell", trouble); }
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
    channel.problem("alsa", "late", "the beep could only have started 312 ms after it was asked");
    channel.problem("alsa", "late", "the beep could only have started 1270 ms after it was asked");
    channel.problem("alsa", "open", "the device cannot be opened");
    channel.problem("sound server", "late", "the sound server answered late");

    EXPECT_EQ(recorded.lines, (std::vector<std::string>{"the beep could only have started 312 ms after it was asked",
                                                        "the device cannot be opened",
                                                        "the sound server answered late"}));
}

TEST_F(TroubleChannelTest, aSourceThatWorkedAgainSaysItsProblemsAgain)
{
    channel.problem("alsa", "late", "late once");
    channel.problem("sound server", "stall", "no answer");
    channel.working("alsa");
    channel.problem("alsa", "late", "late again");
    channel.problem("sound server", "stall", "no answer still");

    EXPECT_EQ(recorded.lines, (std::vector<std::string>{"late once", "no answer", "late again"}));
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

TEST(TroubleChannelWithoutNotice, saysItsLinesAll)
{
    std::vector<std::string> lines;
    TroubleChannel channel([&lines](const std::string& line) { lines.push_back(line); });
    channel.begin(Trouble::NoSound, "nothing plays");
    channel.problem("bell", "only", "only the bell is left");
    EXPECT_TRUE(channel.stands(Trouble::NoSound));
    EXPECT_EQ(lines, std::vector<std::string>{"only the bell is left"});
}
