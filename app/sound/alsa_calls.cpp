#include "alsa_calls.h"

#include "loaded_library.h"

namespace mezamerun::sound {

const AlsaCalls* loadAlsa(std::string* whyNot)
{
    static const auto once = [] {
        LoadedLibrary library("libasound.so.2");
        AlsaCalls calls;
#define MEZAMERUN_TAKE_ALSA_CALL(name) library.take(calls.name, "snd_" #name);
        MEZAMERUN_ALSA_CALLS(MEZAMERUN_TAKE_ALSA_CALL)
#undef MEZAMERUN_TAKE_ALSA_CALL
        return library.result(calls);
    }();
    return once.get(whyNot);
}

} // namespace mezamerun::sound
