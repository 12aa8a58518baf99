#pragma once

#include <optional>
#include <string>

namespace mezamerun::platform {

// An environment variable to set before the toolkit reads the locale.
struct LocaleVariable {
    std::string name;
    std::string value;
    bool operator==(const LocaleVariable&) const = default;
};

// The variable that gives the program a UTF-8 character set when the
// user's environment gives none (no locale at all, C, POSIX, EUC-JP, ...).
// X11 takes the window title's old, locale-encoded form (WM_NAME) from the
// character set: without UTF-8 it would carry the title's UTF-8 bytes as
// Latin-1, garbled in every task bar that reads it. Only the character set
// changes (LC_CTYPE, to C.UTF-8, which every glibc has); the language and
// formats stay the user's. Only where LC_ALL overrides every category is
// LC_ALL itself replaced. Null when the environment already gives UTF-8.
// Each argument is an environment variable's value, null when it is not set.
std::optional<LocaleVariable> utf8LocaleVariable(const char* lcAll, const char* lcCtype, const char* lang);

} // namespace mezamerun::platform
