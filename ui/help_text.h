#pragma once

#include <string>

namespace mezamerun::ui {

// The Help window's usage text: 61 lines, separated by "\n".
std::string helpText();

} // namespace mezamerun::ui
