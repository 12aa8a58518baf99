#pragma once

#include <QCoreApplication>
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

// Qt hands the audio output of a destroyed sound effect to deleteLater(),
// which no event loop runs once the tests are over.
inline void deleteWhatWasLeftForLater()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace mezamerun::sound::test
