#include "x11_desktop.h"

// Without an X server, the toolkit's own calls are all there is.
namespace mezamerun::ui::x11 {

void connect() {}

std::optional<std::uint32_t> serverTimeNow()
{
    return std::nullopt;
}

void useAsTimeOfLastUserAction(std::uint32_t) {}

void refuseKeyboard(QWindow&) {}

} // namespace mezamerun::ui::x11
