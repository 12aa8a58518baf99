#include "sound_name.h"

#include <algorithm>

namespace mezamerun::sound {
namespace {

// ASCII only: the character classes of <cctype> follow the C locale's idea
// of a letter, and a sound's file name has no business depending on that.
bool isNameCharacter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

} // namespace

bool isBareSoundName(std::string_view name)
{
    return !name.empty() && std::all_of(name.begin(), name.end(), isNameCharacter);
}

} // namespace mezamerun::sound
