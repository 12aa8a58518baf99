#include "alsa_device_choice.h"

#include "alsa_calls.h"

#include <array>

namespace mezamerun::sound {
namespace {

constexpr const char* kDefault = "default";
// The first sound card's default device, as the configuration names it
// before any sound server takes over "default".
constexpr const char* kCardDefault = "sysdefault";

// The type of the device "default" stands for once its aliases and
// functions are resolved, or empty when it has none.
std::string defaultDeviceType(const AlsaCalls& alsa, snd_config_t* top)
{
    snd_config_t* definition = nullptr;
    if (alsa.config_search_definition(top, "pcm", kDefault, &definition) < 0)
        return {};
    std::string type;
    snd_config_t* typeNode = nullptr;
    const char* text = nullptr;
    if (alsa.config_search(definition, "type", &typeNode) >= 0 && alsa.config_get_string(typeNode, &text) >= 0 &&
        text)
        type = text;
    alsa.config_delete(definition);
    return type;
}

} // namespace

bool isSoundServerPlugin(std::string_view type)
{
    constexpr std::array<std::string_view, 2> kServerPlugins = {"pulse", "pipewire"};
    for (const std::string_view plugin : kServerPlugins) {
        if (type == plugin)
            return true;
    }
    return false;
}

std::string soundCardDevice(const AlsaCalls& alsa)
{
    snd_config_t* top = nullptr;
    // Unreadable, the configuration leaves nothing to choose: opening
    // "default" then says why.
    if (alsa.config_update_ref(&top) < 0 || !top)
        return kDefault;
    const std::string type = defaultDeviceType(alsa, top);
    alsa.config_unref(top);
    return isSoundServerPlugin(type) ? kCardDefault : kDefault;
}

} // namespace mezamerun::sound
