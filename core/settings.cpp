#include "settings.h"

#include "errors.h"
#include "int_conversion.h"

namespace mezamerun::core {

Settings::Settings(ProfileService& service, std::string fileName)
    : service_(service)
    , fileName_(std::move(fileName))
{
}

std::int32_t readStoredInteger(std::string_view text, std::int32_t defaultValue)
{
    std::string normalised(text);
    if (normalised.size() > 2 && normalised[0] == '0' && (normalised[1] == 'x' || normalised[1] == 'X'))
        normalised.replace(0, 2, "$");
    return parseInteger(normalised).value_or(defaultValue);
}

std::int32_t Settings::readInteger(std::string_view section, std::string_view key, std::int32_t defaultValue) const
{
    return readStoredInteger(service_.readString(fileName_, section, key), defaultValue);
}

void Settings::writeInteger(std::string_view section, std::string_view key, std::int32_t value)
{
    if (!service_.writeString(fileName_, section, key, std::to_string(value)))
        throw Error(unableToWriteMessage(fileName_));
}

} // namespace mezamerun::core
