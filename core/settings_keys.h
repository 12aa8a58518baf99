#pragma once

#include <string_view>

namespace mezamerun::core {

inline constexpr std::string_view kSettingsFileName = "Mezamerun.ini";

namespace section {
inline constexpr std::string_view OpeningTitle = "OpeningTitle";
inline constexpr std::string_view GetGame = "GetGame";
} // namespace section

namespace key {
inline constexpr std::string_view Status = "Status";
inline constexpr std::string_view Top = "Top";
inline constexpr std::string_view Left = "Left";
} // namespace key

} // namespace mezamerun::core
