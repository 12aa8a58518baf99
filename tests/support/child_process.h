#pragma once

#include <QProcess>

#include <csignal>
#include <sys/prctl.h>

namespace mezamerun::test {

// Sets a child to receive SIGTERM when the test process dies, so that a
// crashed or killed test leaves no server behind.
inline void endWithThisProcess(QProcess& process)
{
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

// Asks a child to end, and ends it when it does not.
inline void stopProcess(QProcess& process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

} // namespace mezamerun::test
