#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace mezamerun::fuzz {

// Text with every byte that is not printable ASCII written as an escape, so
// a failing input can be read off the terminal and turned into a test.
inline std::string escaped(std::string_view text)
{
    std::string out;
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\' || c == '"') {
            out += '\\';
            out += c;
        } else if (byte >= 0x20 && byte < 0x7f) {
            out += c;
        } else {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned>(byte));
            out += hex;
        }
    }
    return out;
}

// A broken rule ends the run the way a crash does, so libFuzzer keeps the
// input as an artifact and the test run fails.
inline void check(bool holds, std::string_view rule, std::string_view detail)
{
    if (holds)
        return;
    std::fprintf(stderr, "\nRULE BROKEN: %.*s\n  %.*s\n", static_cast<int>(rule.size()), rule.data(),
                 static_cast<int>(detail.size()), detail.data());
    std::abort();
}

inline std::string_view asText(const std::uint8_t* data, std::size_t size)
{
    return {reinterpret_cast<const char*>(data), size};
}

} // namespace mezamerun::fuzz
