#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace mezamerun::core {

// An error that abandons the rest of the handler that raised it. The windows
// show what() followed by "." in the program's error box and carry on.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr std::string_view kRangeCheckError = "Range check error";

// "%s" stands for the whole text that failed to convert.
std::string invalidIntegerMessage(std::string_view text);

// "%s" stands for the settings file's name.
std::string unableToWriteMessage(std::string_view fileName);

} // namespace mezamerun::core
