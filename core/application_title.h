#pragma once

namespace mezamerun::core {

// The program's title: the main window's caption, so its task-bar entry,
// the caption of its error box, and its name on the sound server and the buses.
inline constexpr const char* kApplicationTitle = "メザメルン！";

} // namespace mezamerun::core
