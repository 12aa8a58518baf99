// Any bytes as the text the user typed: the conversion agrees with the
// grammar written out from the rules, and a failure names the whole text.
#include "fuzz_check.h"
#include "integer_rules.h"

#include "core/errors.h"
#include "core/int_conversion.h"

#include <string>

using namespace mezamerun;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text = fuzz::asText(data, size);
    const auto expected = fuzz::integerByTheRules(text);
    const std::string shown = "text \"" + fuzz::escaped(text) + "\", rules say "
        + (expected ? std::to_string(*expected) : std::string("not an integer"));

    const auto parsed = core::parseInteger(text);
    fuzz::check(parsed == expected, "parseInteger reads what the grammar reads",
                shown + ", parseInteger gives " + (parsed ? std::to_string(*parsed) : std::string("nothing")));

    try {
        const std::int32_t value = core::strToInt(text);
        fuzz::check(expected == value, "strToInt returns only what the grammar reads",
                    shown + ", strToInt gives " + std::to_string(value));
    } catch (const core::Error& e) {
        // what() ends at the first NUL, so that is all of the message it can show.
        const std::string message = "'" + std::string(text) + "' is not a valid integer value";
        fuzz::check(!expected, "strToInt fails only where the grammar fails", shown + ", strToInt raised " + e.what());
        fuzz::check(std::string(e.what()) == message.c_str(), "the failure names the whole text",
                    shown + ", message \"" + fuzz::escaped(e.what()) + "\"");
    }
    return 0;
}
