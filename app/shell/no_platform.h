#pragma once

#include <string_view>

namespace mezamerun::app {

// Tells the user, in Japanese, that the program cannot start because no
// display could be opened, what is missing and what to do: on standard
// error, which the desktop's journal keeps for a program started from its
// menu, and to the desktop's notification service where one runs.
// `qtSays` is the toolkit's own word, given as a detail.
void tellNoPlatform(std::string_view qtSays);

// From its making to its end, the toolkit's fatal message (Qt raises one
// inside QApplication's constructor when it can open no platform, and then
// aborts) is told with tellNoPlatform instead, and the program ends with
// status 1, an ordinary failure. Its other messages go on as before. Make it
// just before QApplication and end it once QApplication exists: a later
// fatal message is a fault of the program, and aborts as such.
class NoPlatformWatch {
public:
    NoPlatformWatch();
    ~NoPlatformWatch();
    NoPlatformWatch(const NoPlatformWatch&) = delete;
    NoPlatformWatch& operator=(const NoPlatformWatch&) = delete;
};

} // namespace mezamerun::app
