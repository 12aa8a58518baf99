#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

class QWindow;

// What the windows ask of an X server beyond what the toolkit asks. Each
// call does nothing, and says so, when the program does not run on X.
namespace mezamerun::ui::x11 {

// No answer from the X server is waited for longer than this: a server or
// compositor that hangs must not stall the alarm.
inline constexpr std::chrono::milliseconds kAnswerDeadline{250};

// Connects to the X server the program runs on, on a line of its own, so
// that later calls wait on no one else's traffic. Done once, at start-up,
// while the toolkit's own connection has just been answered.
void connect();

// The X server's time now, from a property change of the program's own
// that the server stamps; none without an X server or past the deadline.
std::optional<std::uint32_t> serverTimeNow();

// The toolkit shows, raises and activates its windows with the time it saw
// last; from now on, with this one.
void useAsTimeOfLastUserAction(std::uint32_t time);

// The window is never offered the keyboard: it says it takes no input and
// does not take part in the take-focus protocol, whatever the toolkit set.
// Called after the window exists on the server and before it is first shown.
void refuseKeyboard(QWindow& window);

} // namespace mezamerun::ui::x11
