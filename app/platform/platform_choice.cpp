#include "platform_choice.h"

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

} // namespace mezamerun::platform
