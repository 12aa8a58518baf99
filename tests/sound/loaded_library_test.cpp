#include "sound/loaded_library.h"

#include <gtest/gtest.h>

#include <cstring>

namespace mezamerun::sound {
namespace {

using Length = std::size_t(const char*);

struct Calls {
    Length* length = nullptr;
};

TEST(LoadedLibrary, AMissingLibrarySaysWhichAndGivesNoCalls)
{
    LoadedLibrary library("libmezamerun-not-installed.so.0");
    Length* length = [](const char*) -> std::size_t { return 1; }; // to see it cleared
    library.take(length, "strlen");
    EXPECT_EQ(length, nullptr);
    EXPECT_NE(library.failure().find("libmezamerun-not-installed.so.0"), std::string::npos) << library.failure();
}

TEST(LoadedLibrary, AMissingCallSaysWhichWhileTheOthersAreTaken)
{
    LoadedLibrary library("libc.so.6");
    Length* missing = nullptr;
    Length* length = nullptr;
    library.take(missing, "mezamerun_no_such_call");
    library.take(length, "strlen");
    EXPECT_EQ(missing, nullptr);
    ASSERT_NE(length, nullptr);
    EXPECT_EQ(length("メザメルン"), std::strlen("メザメルン"));
    EXPECT_NE(library.failure().find("mezamerun_no_such_call"), std::string::npos) << library.failure();
    std::string whyNot;
    EXPECT_EQ(library.result(Calls{length}).get(&whyNot), nullptr);
    EXPECT_EQ(whyNot, library.failure());
}

TEST(LoadedLibrary, TheCallsOfAnInstalledLibraryWork)
{
    LoadedLibrary library("libc.so.6");
    Length* length = nullptr;
    library.take(length, "strlen");
    EXPECT_EQ(library.failure(), "");
    const LibraryCalls<Calls> calls = library.result(Calls{length});
    ASSERT_NE(calls.get(nullptr), nullptr);
    EXPECT_EQ(calls.get(nullptr)->length("wake up"), 7u);
}

} // namespace
} // namespace mezamerun::sound
