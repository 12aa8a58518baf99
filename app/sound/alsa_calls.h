#pragma once

#include <alsa/asoundlib.h>

#include <string>

namespace mezamerun::sound {

// The calls of alsa-lib that the program makes, each named without its snd_
// prefix.
#define MEZAMERUN_ALSA_CALLS(CALL)                                                                                      \
    CALL(config_delete)                                                                                                \
    CALL(config_get_string)                                                                                            \
    CALL(config_search)                                                                                                \
    CALL(config_search_definition)                                                                                     \
    CALL(config_unref)                                                                                                 \
    CALL(config_update_ref)                                                                                            \
    CALL(lib_error_set_local)                                                                                          \
    CALL(pcm_close)                                                                                                    \
    CALL(pcm_delay)                                                                                                    \
    CALL(pcm_drain)                                                                                                    \
    CALL(pcm_drop)                                                                                                     \
    CALL(pcm_format_name)                                                                                              \
    CALL(pcm_open)                                                                                                     \
    CALL(pcm_recover)                                                                                                  \
    CALL(pcm_set_params)                                                                                               \
    CALL(pcm_state)                                                                                                    \
    CALL(pcm_wait)                                                                                                     \
    CALL(pcm_writei)                                                                                                   \
    CALL(strerror)

// alsa-lib, loaded at its first use rather than with the program, which
// needs it only when the sound server cannot play.
struct AlsaCalls {
#define MEZAMERUN_ALSA_CALL_POINTER(name) decltype(&::snd_##name) name = nullptr;
    MEZAMERUN_ALSA_CALLS(MEZAMERUN_ALSA_CALL_POINTER)
#undef MEZAMERUN_ALSA_CALL_POINTER
};

// Loads alsa-lib the first time it is asked for, from whichever thread asks
// first; the others wait for that one. The calls, or nullptr with why not in
// `whyNot`.
const AlsaCalls* loadAlsa(std::string* whyNot = nullptr);

} // namespace mezamerun::sound
