#include "captured_report.h"
#include "event_loop.h"
#include "on_private_server.h"
#include "private_sound_server.h"
#include "sound/desktop_sound_service.h"


#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mezamerun::sound {
namespace {

using test::runEventLoopFor;
using test::runEventLoopUntil;
using test::server;

// A server that has been restarted knows only the sounds uploaded since.
bool serverHoldsTheBeep()
{
    const auto samples = server->pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("samples")});
    return samples && samples->contains(QStringLiteral("mezamerun-Beep1-"));
}

// The sound server alone, with the beep already in its cache: what comes
// after the server in the routes is tested elsewhere.
class ServerOnly : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server->isRunning()) << "no private sound server: " << server->problem().toStdString();
        service.playAsync("Beep1");
        ASSERT_TRUE(runEventLoopUntil(serverHoldsTheBeep));
    }

    test::CapturedTroubles report;
    test::CountingBell bell;
    DesktopSoundService service{{QString::fromUtf8(MEZAMERUN_TEST_SOUND_DIR)}, bell.bell(), report.channel,
                                {DesktopSoundService::soundServerRoute()}};
};

TEST_F(ServerOnly, TheBellRingsMeanwhileAndALaterPlayConnectsAgainOnceTheServerIsBack)
{

    server->stop();
    // Long enough for the sound thread to see the connection close.
    runEventLoopFor(200);
    service.playAsync("Beep1");
    EXPECT_TRUE(runEventLoopUntil([&] { return bell.rings == 1; }));
    service.playAsync("Beep1");
    EXPECT_TRUE(runEventLoopUntil([&] { return bell.rings == 2; }));
    EXPECT_EQ(report.lines(), (std::vector<std::string>{
                                  "no sound server can be reached (Connection refused); ringing the desktop bell instead",
                                  "the sound server: no sound server can be reached (Connection refused)"}));

    ASSERT_EQ(server->start(), QString());
    ASSERT_FALSE(serverHoldsTheBeep());
    service.playAsync("Beep1");
    EXPECT_TRUE(runEventLoopUntil(serverHoldsTheBeep)) << "the beep was not uploaded to the server that came back";
    runEventLoopFor(200);
    EXPECT_EQ(bell.rings, 2);
    EXPECT_EQ(report.lines().size(), 2u);
}


// Removed from the server's cache while the program runs (by hand, or by a
// server that keeps samples only so long): the next beep finds it gone, and
// the one after plays again, uploaded anew, without a new connection.
TEST_F(ServerOnly, ARemovedBeepIsUploadedAgainAtTheNextPlay)
{
    const auto samples = server->pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("samples")});
    ASSERT_TRUE(samples);
    const QString name = samples->section(QLatin1Char('\t'), 1, 1).trimmed();
    ASSERT_TRUE(name.startsWith(QStringLiteral("mezamerun-Beep1-"))) << name.toStdString();
    ASSERT_TRUE(server->pactl({QStringLiteral("remove-sample"), name}));
    ASSERT_FALSE(serverHoldsTheBeep());

    runEventLoopFor(1000);
    service.playAsync("Beep1");
    EXPECT_TRUE(runEventLoopUntil([&] { return bell.rings == 1; })) << "the beep the server no longer had";
    runEventLoopFor(1000);
    service.playAsync("Beep1");
    EXPECT_TRUE(runEventLoopUntil(serverHoldsTheBeep)) << "the beep was not uploaded again";
    runEventLoopFor(300);
    EXPECT_EQ(bell.rings, 1);
}

} // namespace
} // namespace mezamerun::sound

int main(int argc, char** argv)
{
    return mezamerun::sound::test::runOnPrivateServer(argc, argv, mezamerun::sound::test::Listening::No);
}
