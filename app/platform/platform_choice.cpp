#include "platform_choice.h"

#include <string_view>

namespace mezamerun::platform {
namespace {

bool isSet(const char* value)
{
    return value && *value;
}

} // namespace

std::optional<std::string> chosenQtPlatform(const char* waylandDisplay, const char* display,
                                            const char* qtQpaPlatform)
{
    if (isSet(qtQpaPlatform) || !isSet(waylandDisplay) || !isSet(display))
        return std::nullopt;
    return "xcb";
}

DisplayKind displayKindTried(const char* waylandDisplay, const char* display, const char* qtQpaPlatform)
{
    if (isSet(qtQpaPlatform)) {
        // A list of platforms to try in turn, each with its options after a
        // colon: the first one is the user's intent.
        const std::string_view chosen(qtQpaPlatform);
        const std::string_view first = chosen.substr(0, chosen.find_first_of(";:"));
        if (first.starts_with("wayland"))
            return DisplayKind::Wayland;
        if (first == "xcb")
            return DisplayKind::X11;
        return DisplayKind::UserChoice;
    }
    if (isSet(display))
        return DisplayKind::X11;
    return isSet(waylandDisplay) ? DisplayKind::Wayland : DisplayKind::None;
}

} // namespace mezamerun::platform
