/*
 * Expects userConfigDirectory to give an absolute first argument unchanged, else the second
 * argument with "/.config" appended when the first is null, empty or relative, and an empty string
 * when both are null.
 */
#include "platform/config_location.h"

#include <gtest/gtest.h>

namespace mezamerun::platform {
namespace {

TEST(UserConfigDirectory, FollowsTheXdgRule)
{
    EXPECT_EQ(userConfigDirectory("/custom/config", "/home/kei"), "/custom/config");
    EXPECT_EQ(userConfigDirectory(nullptr, "/home/kei"), "/home/kei/.config");
    EXPECT_EQ(userConfigDirectory("", "/home/kei"), "/home/kei/.config");
    EXPECT_EQ(userConfigDirectory("relative/config", "/home/kei"), "/home/kei/.config");
    EXPECT_EQ(userConfigDirectory(nullptr, nullptr), "");
}

} // namespace
} // namespace mezamerun::platform
