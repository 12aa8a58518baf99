// Any bytes as a value stored in the settings file: reading it as an integer
// never fails, agrees with the rules, and falls back to whatever default the
// caller gave.
#include "fuzz_check.h"
#include "integer_rules.h"

#include "core/profile_service.h"
#include "core/settings.h"

#include <string>

using namespace mezamerun;

namespace {

// What the rules say a stored text reads as, before the default applies.
std::optional<std::int32_t> storedIntegerByTheRules(std::string_view text)
{
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        return fuzz::integerByTheRules("$" + std::string(text.substr(2)));
    return fuzz::integerByTheRules(text);
}

// A profile file holding the one text under every name.
class OneValueProfile : public core::ProfileService {
public:
    explicit OneValueProfile(std::string_view text)
        : text_(text)
    {
    }
    std::string readString(std::string_view fileName, std::string_view section, std::string_view key) override
    {
        fuzz::check(fileName == "Mezamerun.ini" && section == "OpeningTitle" && key == "Top",
                    "the settings read the names they are asked for",
                    std::string(fileName) + "/" + std::string(section) + "/" + std::string(key));
        return std::string(text_);
    }
    bool writeString(std::string_view, std::string_view, std::string_view, std::string_view) override
    {
        return false;
    }

private:
    std::string_view text_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text = fuzz::asText(data, size);
    const auto byTheRules = storedIntegerByTheRules(text);
    OneValueProfile profile(text);
    const core::Settings settings(profile, "Mezamerun.ini");

    // Defaults that no text equals by chance as well as ones that many do.
    for (const std::int32_t defaultValue : {0, -1, 77, INT32_MIN, INT32_MAX}) {
        const std::int32_t expected = byTheRules.value_or(defaultValue);
        const std::string shown = "text \"" + fuzz::escaped(text) + "\", default " + std::to_string(defaultValue)
            + ", rules say " + std::to_string(expected);
        const std::int32_t stored = core::readStoredInteger(text, defaultValue);
        fuzz::check(stored == expected, "a stored value reads by the rules or as the default",
                    shown + ", readStoredInteger gives " + std::to_string(stored));
        const std::int32_t read = settings.readInteger("OpeningTitle", "Top", defaultValue);
        fuzz::check(read == expected, "the settings read a stored value by the same rules",
                    shown + ", readInteger gives " + std::to_string(read));
    }
    return 0;
}
