#include "utf8_locale.h"

#include <cctype>
#include <string_view>

namespace mezamerun::platform {
namespace {

constexpr const char* kUtf8Locale = "C.UTF-8";

bool isSet(const char* value)
{
    return value && *value;
}

// A locale name reads language[_territory][.codeset][@modifier]; glibc
// takes the codeset's spelling loosely: UTF-8, utf8, UTF8 are one.
bool namesUtf8(std::string_view locale)
{
    const auto dot = locale.find('.');
    if (dot == std::string_view::npos)
        return false;
    std::string_view codeset = locale.substr(dot + 1);
    codeset = codeset.substr(0, codeset.find('@'));
    std::string normal;
    for (const char c : codeset) {
        if (c != '-' && c != '_')
            normal += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return normal == "utf8";
}

} // namespace

std::optional<LocaleVariable> utf8LocaleVariable(const char* lcAll, const char* lcCtype, const char* lang)
{
    // The order in which the C library looks for the character set.
    if (isSet(lcAll))
        return namesUtf8(lcAll) ? std::nullopt : std::optional<LocaleVariable>({"LC_ALL", kUtf8Locale});
    const char* ctype = isSet(lcCtype) ? lcCtype : isSet(lang) ? lang : "C";
    if (namesUtf8(ctype))
        return std::nullopt;
    return LocaleVariable{"LC_CTYPE", kUtf8Locale};
}

} // namespace mezamerun::platform
