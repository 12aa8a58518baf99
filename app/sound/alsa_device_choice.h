#pragma once

#include <string>
#include <string_view>

namespace mezamerun::sound {

struct AlsaCalls;

// The ALSA device that reaches the sound card without the sound server. On a
// desktop with a sound server, ALSA's default device is often the server's
// own plugin (Debian's hooks make it so whenever a server answers), which
// would make this route a second way into the same server: the card's own
// default device is taken instead. Any other default, such as one the user
// set in ~/.asoundrc, is kept.
//
// Read from ALSA's configuration, never by opening a device. Loading that
// configuration runs its hooks, which may ask the sound server and wait for
// it: call it only on a thread that may be left behind.
std::string soundCardDevice(const AlsaCalls& alsa);

// Whether a device of this plugin type plays through a sound server.
bool isSoundServerPlugin(std::string_view type);

} // namespace mezamerun::sound
