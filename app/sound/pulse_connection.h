#pragma once

#include "pulse_calls.h"

namespace mezamerun::sound {

// Holds a threaded mainloop's lock for a scope: everything that touches the
// connection it runs takes it.
class MainloopLock {
public:
    explicit MainloopLock(pa_threaded_mainloop* mainloop) : mainloop_(mainloop) { pulse().threaded_mainloop_lock(mainloop_); }
    ~MainloopLock() { pulse().threaded_mainloop_unlock(mainloop_); }
    MainloopLock(const MainloopLock&) = delete;
    MainloopLock& operator=(const MainloopLock&) = delete;

private:
    pa_threaded_mainloop* mainloop_;
};

// Closes a connection for good, with no last call back into its owner.
inline void closeConnection(pa_context*& context)
{
    if (!context)
        return;
    pulse().context_set_state_callback(context, nullptr, nullptr);
    pulse().context_disconnect(context);
    pulse().context_unref(context);
    context = nullptr;
}

} // namespace mezamerun::sound
