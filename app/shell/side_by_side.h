#pragma once

#include <functional>
#include <vector>

namespace mezamerun::app {

// Runs `here` on this thread and each of `elsewhere` on a thread of its own,
// all at once, and returns when every one has returned. The layers' bounded
// waits at the end of the program then overlap: the end takes as long as
// the longest of them, not their sum. What cannot have a thread of its own
// runs here instead, after `here`.
void runSideBySide(const std::function<void()>& here, std::vector<std::function<void()>> elsewhere);

} // namespace mezamerun::app
