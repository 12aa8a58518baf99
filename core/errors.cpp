#include "errors.h"

namespace mezamerun::core {

// Appended piece by piece: GCC 12 at -O3 takes "literal" + std::string for
// an overlapping copy and warns (-Wrestrict), which a warnings-as-errors
// Release build cannot have.
std::string invalidIntegerMessage(std::string_view text)
{
    std::string message = "'";
    message.append(text).append("' is not a valid integer value");
    return message;
}

std::string unableToWriteMessage(std::string_view fileName)
{
    std::string message = "Unable to write to ";
    message.append(fileName);
    return message;
}

} // namespace mezamerun::core
