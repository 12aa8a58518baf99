#include "pulse_calls.h"

#include "loaded_library.h"

#include <cstdlib>

namespace mezamerun::sound {

const PulseCalls* loadPulse(std::string* whyNot)
{
    static const auto once = [] {
        LoadedLibrary library("libpulse.so.0");
        PulseCalls calls;
#define MEZAMERUN_TAKE_PULSE_CALL(name) library.take(calls.name, "pa_" #name);
        MEZAMERUN_PULSE_CALLS(MEZAMERUN_TAKE_PULSE_CALL)
#undef MEZAMERUN_TAKE_PULSE_CALL
        return library.result(calls);
    }();
    return once.get(whyNot);
}

const PulseCalls& pulse()
{
    const PulseCalls* calls = loadPulse();
    if (!calls)
        std::abort(); // a caller that skipped loadPulse(): a fault in the program
    return *calls;
}

} // namespace mezamerun::sound
