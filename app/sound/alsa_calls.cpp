#include "alsa_calls.h"

#include "loaded_library.h"

#include <optional>

namespace mezamerun::sound {
namespace {

struct Loading {
    std::optional<AlsaCalls> calls;
    std::string failure;
};

Loading load()
{
    LoadedLibrary library("libasound.so.2");
    AlsaCalls calls;
#define MEZAMERUN_TAKE_ALSA_CALL(name) library.take(calls.name, "snd_" #name);
    MEZAMERUN_ALSA_CALLS(MEZAMERUN_TAKE_ALSA_CALL)
#undef MEZAMERUN_TAKE_ALSA_CALL
    if (!library.failure().empty())
        return {std::nullopt, library.failure()};
    return {calls, {}};
}

} // namespace

const AlsaCalls* loadAlsa(std::string* whyNot)
{
    static const Loading once = load();
    if (!once.calls && whyNot)
        *whyNot = once.failure;
    return once.calls ? &*once.calls : nullptr;
}

} // namespace mezamerun::sound
