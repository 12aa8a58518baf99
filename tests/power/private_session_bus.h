#pragma once

#include "mock_bus.h"

#include <QString>

namespace mezamerun::test {

// A D-Bus daemon of this test alone, standing in for the session bus, with a
// mock org.freedesktop.ScreenSaver service on it. Nothing of this process's
// environment is changed: the address is handed to whatever should use it.
class PrivateSessionBus {
public:
    enum class ScreenSaver {
        Answering,      // at /org/freedesktop/ScreenSaver, answers at once
        AnsweringAtOldPath, // the same at /ScreenSaver only
        Silent,         // takes every call and answers none
        Missing,        // none on the bus
    };

    // Returns what went wrong, or an empty string.
    QString start(ScreenSaver screenSaver);
    // Starts the screen saver on a bus started without one.
    QString addScreenSaver(ScreenSaver screenSaver);
    QString address() const { return bus_.address(); }

    // How many SimulateUserActivity calls reached the mock so far.
    int activityCalls() const;

    // The daemon stops answering anyone, as a hung bus would, and goes on.
    void freeze() { bus_.freeze(); }
    void thaw() { bus_.thaw(); }

private:
    MockBus bus_;
};

} // namespace mezamerun::test
