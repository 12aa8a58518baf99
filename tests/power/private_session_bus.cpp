/*
 * Starts a private bus through MockBus and, unless the screen saver is to be missing, puts a mock
 * org.freedesktop.ScreenSaver service on it, then counts SimulateUserActivity calls by reading
 * that mock's log. start must run first; addScreenSaver can later add the service to a bus started
 * with Missing. Every setup step reports failure as a non-empty message, and an empty string means
 * success.
 */
#include "private_session_bus.h"

#include <QFile>

namespace mezamerun::test {
namespace {

const QString kService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kInterface = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kLog = QStringLiteral("screen_saver.log");

} // namespace

QString PrivateSessionBus::start(ScreenSaver screenSaver)
{
    if (QString problem = bus_.start(); !problem.isEmpty())
        return problem;
    // With Missing only the bus is started, so calls to the service name find no owner.
    return screenSaver == ScreenSaver::Missing ? QString() : addScreenSaver(screenSaver);
}

QString PrivateSessionBus::addScreenSaver(ScreenSaver screenSaver)
{
    const QString path = screenSaver == ScreenSaver::AnsweringAtOldPath ? QStringLiteral("/ScreenSaver")
                                                                         : QStringLiteral("/org/freedesktop/ScreenSaver");
    QStringList arguments{QStringLiteral("--session")};
    if (screenSaver == ScreenSaver::Silent)
        arguments << QStringLiteral("--template") << QStringLiteral(MEZAMERUN_SILENT_SCREEN_SAVER);
    else
        arguments << kService << path << kInterface;
    if (QString problem = bus_.addMock(kService, arguments, kLog); !problem.isEmpty())
        return problem;
    // The silent variant gets its behaviour from the template alone, so no SimulateUserActivity
    // method is added to it.
    if (screenSaver == ScreenSaver::Silent)
        return {};
    if (QString problem = bus_.addMethod(kService, path, kInterface, QStringLiteral("SimulateUserActivity"), {}, {}, {});
        !problem.isEmpty())
        return QStringLiteral("the mock screen saver refused its method: ") + problem;
    return {};
}

int PrivateSessionBus::activityCalls() const
{
    QFile log(bus_.logPath(kLog));
    // A log that cannot be opened counts as zero calls rather than an error.
    if (!log.open(QIODevice::ReadOnly))
        return 0;
    int calls = 0;
    while (!log.atEnd()) {
        // Each log line ending in the method name counts once; trimming drops the line break so
        // the suffix can match.
        if (log.readLine().trimmed().endsWith("SimulateUserActivity"))
            ++calls;
    }
    return calls;
}

} // namespace mezamerun::test
