#include "pulse_calls.h"

#include "loaded_library.h"

#include <cstdlib>
#include <optional>

namespace mezamerun::sound {
namespace {

struct Loading {
    std::optional<PulseCalls> calls;
    std::string failure;
};

Loading load()
{
    LoadedLibrary library("libpulse.so.0");
    PulseCalls calls;
#define MEZAMERUN_TAKE_PULSE_CALL(name) library.take(calls.name, "pa_" #name);
    MEZAMERUN_PULSE_CALLS(MEZAMERUN_TAKE_PULSE_CALL)
#undef MEZAMERUN_TAKE_PULSE_CALL
    if (!library.failure().empty())
        return {std::nullopt, library.failure()};
    return {calls, {}};
}

const Loading& loading()
{
    static const Loading once = load();
    return once;
}

} // namespace

const PulseCalls* loadPulse(std::string* whyNot)
{
    const Loading& loaded = loading();
    if (!loaded.calls && whyNot)
        *whyNot = loaded.failure;
    return loaded.calls ? &*loaded.calls : nullptr;
}

const PulseCalls& pulse()
{
    const Loading& loaded = loading();
    if (!loaded.calls)
        std::abort(); // a caller that skipped loadPulse(): a fault in the program
    return *loaded.calls;
}

} // namespace mezamerun::sound
