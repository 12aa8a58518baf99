#pragma once

#include <pulse/pulseaudio.h>
#include <pulse/rtclock.h>

#include <string>

namespace mezamerun::sound {

// The calls of libpulse that the program makes, each named without its pa_
// prefix.
#define MEZAMERUN_PULSE_CALLS(CALL)                                                                                     \
    CALL(channel_map_init_extend)                                                                                      \
    CALL(context_connect)                                                                                              \
    CALL(context_disconnect)                                                                                           \
    CALL(context_errno)                                                                                                \
    CALL(context_get_server_info)                                                                                      \
    CALL(context_get_sink_info_by_name)                                                                                \
    CALL(context_get_sink_info_list)                                                                                   \
    CALL(context_get_state)                                                                                            \
    CALL(context_kill_sink_input)                                                                                      \
    CALL(context_new)                                                                                                  \
    CALL(context_new_with_proplist)                                                                                    \
    CALL(context_play_sample_with_proplist)                                                                            \
    CALL(context_rttime_new)                                                                                           \
    CALL(context_rttime_restart)                                                                                       \
    CALL(context_set_sink_mute_by_name)                                                                                \
    CALL(context_set_sink_volume_by_name)                                                                              \
    CALL(context_set_state_callback)                                                                                   \
    CALL(context_unref)                                                                                                \
    CALL(cvolume_equal)                                                                                                \
    CALL(cvolume_max)                                                                                                  \
    CALL(cvolume_scale)                                                                                                \
    CALL(gettimeofday)                                                                                                 \
    CALL(operation_cancel)                                                                                             \
    CALL(operation_get_state)                                                                                          \
    CALL(operation_set_state_callback)                                                                                 \
    CALL(operation_unref)                                                                                              \
    CALL(proplist_free)                                                                                                \
    CALL(proplist_new)                                                                                                 \
    CALL(proplist_sets)                                                                                                \
    CALL(rtclock_now)                                                                                                  \
    CALL(sample_spec_valid)                                                                                            \
    CALL(stream_connect_upload)                                                                                        \
    CALL(stream_disconnect)                                                                                            \
    CALL(stream_finish_upload)                                                                                         \
    CALL(stream_get_state)                                                                                             \
    CALL(stream_new_with_proplist)                                                                                     \
    CALL(stream_set_state_callback)                                                                                    \
    CALL(stream_set_write_callback)                                                                                    \
    CALL(stream_unref)                                                                                                 \
    CALL(stream_write)                                                                                                 \
    CALL(strerror)                                                                                                     \
    CALL(threaded_mainloop_free)                                                                                       \
    CALL(threaded_mainloop_get_api)                                                                                    \
    CALL(threaded_mainloop_lock)                                                                                       \
    CALL(threaded_mainloop_new)                                                                                        \
    CALL(threaded_mainloop_set_name)                                                                                   \
    CALL(threaded_mainloop_signal)                                                                                     \
    CALL(threaded_mainloop_start)                                                                                      \
    CALL(threaded_mainloop_stop)                                                                                       \
    CALL(threaded_mainloop_unlock)                                                                                     \
    CALL(threaded_mainloop_wait)                                                                                       \
    CALL(timeval_add)

// libpulse, loaded at its first use rather than with the program: it brings
// a dozen libraries (codecs among them) that the start-up need not wait for.
struct PulseCalls {
#define MEZAMERUN_PULSE_CALL_POINTER(name) decltype(&::pa_##name) name = nullptr;
    MEZAMERUN_PULSE_CALLS(MEZAMERUN_PULSE_CALL_POINTER)
#undef MEZAMERUN_PULSE_CALL_POINTER
};

// Loads libpulse the first time it is asked for, from whichever thread asks
// first; the others wait for that one. The calls, or nullptr with why not in
// `whyNot`.
const PulseCalls* loadPulse(std::string* whyNot = nullptr);

// The loaded calls, for code that runs only once loadPulse() has succeeded.
const PulseCalls& pulse();

} // namespace mezamerun::sound
