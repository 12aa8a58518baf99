#pragma once

// What the Windows output layer reports when the alarm's output cannot be made
// heard or put back.
namespace mezamerun::sound::output_words {

inline constexpr const char* kCannotRead = "the output's mute and volume cannot be read for the alarm";
inline constexpr const char* kCannotPutBack = "the output's mute and volume cannot be put back after the alarm";
inline constexpr const char* kCannotUnmute = "the output cannot be unmuted for the alarm";
inline constexpr const char* kCannotRaise = "the output's volume cannot be raised for the alarm";
inline constexpr const char* kCannotMuteAgain = "the output cannot be muted again after the alarm";
inline constexpr const char* kCannotUnmuteAgain = "the output cannot be unmuted again after the alarm";
inline constexpr const char* kCannotLowerAgain = "the output's volume cannot be put back after the alarm";

} // namespace mezamerun::sound::output_words
