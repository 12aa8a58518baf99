#pragma once

namespace mezamerun::ui {

// The program's title: the main window's caption, so its task-bar entry,
// and the caption of its error box.
inline constexpr const char* kApplicationTitle = "メザメルン！";

} // namespace mezamerun::ui
