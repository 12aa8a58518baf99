#include "errors.h"

namespace mezamerun::core {

std::string invalidIntegerMessage(std::string_view text)
{
    return "'" + std::string(text) + "' is not a valid integer value";
}

std::string unableToWriteMessage(std::string_view fileName)
{
    return "Unable to write to " + std::string(fileName);
}

} // namespace mezamerun::core
