#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace mezamerun::test {

// A name no single ANSI code page spells whole (only UTF-8 does): Cyrillic,
// Hangul and Thai letters. Japanese, Western, Cyrillic, Korean and Thai
// systems each lack at least one of them.
inline constexpr std::wstring_view kNameOutsideTheCodePage =
    L"\u041f\u0451\u0442\u0440 \uBBFC\uC900 \u0E44\u0E17\u0E22";

// The text in the ANSI code page; empty when it has no exact spelling there
// (the system would put "?" or a look-alike in the place of a character).
inline std::string inAnsiCodePage(std::wstring_view wide)
{
    if (wide.empty())
        return {};
    const int size = WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string ansi(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), ansi.data(), size, nullptr, nullptr);
    std::wstring back(wide.size() + 1, L'\0');
    const int length = MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), back.data(),
                                           static_cast<int>(back.size()));
    back.resize(static_cast<std::size_t>(length));
    return back == wide ? ansi : std::string();
}

// A letter beyond ASCII that the ANSI code page does spell, in its bytes, for
// lines that must come through a write unchanged.
inline std::string nonAsciiLetterOfTheCodePage()
{
    for (const std::wstring_view letter : {L"\u00e9", L"\u3042", L"\u0416", L"\uAC00", L"\u0E01", L"\u03A9"}) {
        std::string ansi = inAnsiCodePage(letter);
        if (!ansi.empty())
            return ansi;
    }
    return {};
}

} // namespace mezamerun::test
