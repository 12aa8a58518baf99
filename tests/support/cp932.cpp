/*
 * Converts UTF-8 test text to code page 932 bytes, through the Windows code-page calls or through
 * iconv elsewhere, and splits UTF-8 into code points; the two functions share no state.
 */
#include "cp932.h"

#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>
#endif

namespace mezamerun::test {

std::optional<std::string> toCp932(std::string_view utf8)
{
#ifdef _WIN32
    // Each Windows conversion runs twice: first with no buffer to measure the result, then to fill
    // a buffer of exactly that size.
    const int wideLength = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(),
                                               static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(wideLength), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), wideLength);
    BOOL lossy = FALSE;
    const int length = WideCharToMultiByte(932, 0, wide.data(), wideLength, nullptr, 0, nullptr, &lossy);
    std::string out(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(932, 0, wide.data(), wideLength, out.data(), length, nullptr, &lossy);
    // The converter sets lossy when it had to put its default character in place of one that code
    // page 932 lacks, so such text gives nothing.
    if (lossy)
        return std::nullopt;
    return out;
#else
    iconv_t converter = iconv_open("CP932", "UTF-8");
    if (converter == reinterpret_cast<iconv_t>(-1))
        return std::nullopt;
    std::string in(utf8);
    // Twice the input plus a little leaves room, since no character takes more bytes in code page
    // 932 than in UTF-8.
    std::string out(in.size() * 2 + 8, '\0');
    char* inPtr = in.data();
    char* outPtr = out.data();
    std::size_t inLeft = in.size();
    std::size_t outLeft = out.size();
    const std::size_t result = iconv(converter, &inPtr, &inLeft, &outPtr, &outLeft);
    iconv_close(converter);
    // A character iconv cannot convert, or input it left unread, gives nothing; otherwise the
    // unused tail of the buffer is cut off.
    if (result == static_cast<std::size_t>(-1) || inLeft != 0)
        return std::nullopt;
    out.resize(out.size() - outLeft);
    return out;
#endif
}

std::vector<char32_t> codePoints(std::string_view utf8)
{
    std::vector<char32_t> points;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        // The lead byte gives the length, and 0x7F >> length masks its payload bits: "あ" is E3 81
        // 82, length 3, 0xE3 & 0x0F = 3, then ((3 << 6) | 1) << 6 | 2 = 0x3042.
        const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t point = static_cast<char32_t>(length == 1 ? lead : lead & (0x7F >> length));
        for (int k = 1; k < length && i + static_cast<std::size_t>(k) < utf8.size(); ++k)
            point = (point << 6) | (static_cast<unsigned char>(utf8[i + static_cast<std::size_t>(k)]) & 0x3F);
        points.push_back(point);
        // A sequence cut short by the end keeps the bits read so far, and i then passes the end,
        // which ends the loop.
        i += static_cast<std::size_t>(length);
    }
    return points;
}

} // namespace mezamerun::test
