// The sound layer as the program runs it while its alarm rings, for a test
// that watches from outside or needs a second copy: the outputs made heard
// and one beep a second, as the tick does, until a request to end comes
// (SIGTERM); then the services are destroyed on the way out, which ends the
// ring. What the user would be told, and each beep asked for, goes to
// standard output, a line each.
#include "core/trouble_channel.h"
#include "core/user_notice.h"
#include "shell/end_requests.h"
#include "sound/system_sound.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <mutex>

namespace {

using mezamerun::core::Trouble;

class PrintedNotice : public mezamerun::core::UserNotice {
public:
    void tell(Trouble trouble) override { say("told", trouble); }
    void withdraw(Trouble trouble) override { say("withdrawn", trouble); }

private:
    void say(const char* what, Trouble trouble)
    {
        const std::lock_guard lock(mutex_);
        std::printf("%s %d\n", what, static_cast<int>(trouble));
        std::fflush(stdout);
    }
    std::mutex mutex_;
};

} // namespace

int main(int argc, char** argv)
{
    // The tests time this host's end: the machine's fonts, which it never
    // uses, are kept out of it.
    qputenv("FONTCONFIG_FILE", MEZAMERUN_HOST_FONT_CONFIG);
    QApplication application(argc, argv);
    PrintedNotice notice;
    mezamerun::core::TroubleChannel troubles(mezamerun::core::TroubleChannel::toStandardError(), &notice);
    mezamerun::sound::SystemSound sound = mezamerun::sound::makeSystemSound(troubles);
    mezamerun::app::EndRequests endRequests([] { QCoreApplication::quit(); });

    const auto beep = [&sound] {
        sound.output->setMustBeHeard(true);
        sound.service->playAsync("Beep1");
        std::printf("beep\n");
        std::fflush(stdout);
    };
    QTimer ticks;
    ticks.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticks, &QTimer::timeout, beep);
    ticks.start(1000);
    beep();
    const int status = QApplication::exec();
    sound = {};
    std::printf("ended\n");
    std::fflush(stdout);
    return status;
}
