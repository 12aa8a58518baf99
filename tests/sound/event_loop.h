#pragma once

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

namespace mezamerun::sound::test {

// Runs the event loop for a while, so that sounds load and play meanwhile.
inline void runEventLoopFor(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs the event loop until the condition holds or the time is up, and says
// whether it held.
template <typename Condition>
bool runEventLoopUntil(Condition condition, int timeoutMilliseconds = 5000)
{
    QElapsedTimer waited;
    waited.start();
    while (!condition()) {
        if (waited.elapsed() > timeoutMilliseconds)
            return false;
        runEventLoopFor(10);
    }
    return true;
}

} // namespace mezamerun::sound::test
