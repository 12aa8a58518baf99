#include "support/cp932.h"
#include "ui/help_text.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace mezamerun::ui {
namespace {

// The Help text as the Windows program has it: its settings-file lines are
// its own, and the memo shows them unwrapped only while each fits.
std::vector<std::string> helpLines()
{
    std::vector<std::string> lines;
    std::istringstream text(helpText());
    for (std::string line; std::getline(text, line);)
        lines.push_back(line);
    return lines;
}

TEST(WindowsHelpText, EveryLineFitsTheMemoAndIsIndentedAsABodyLine)
{
    const std::vector<std::string> lines = helpLines();
    EXPECT_EQ(lines.size(), 61u);
    for (const std::string& line : lines) {
        const auto sjis = test::toCp932(line);
        ASSERT_TRUE(sjis) << line;
        EXPECT_LE(sjis->size(), 67u) << line;
        if (line.empty() || line.starts_with("●") || line.starts_with("★") || line.starts_with("="))
            continue;
        const std::size_t indent = line.find_first_not_of(' ');
        const bool bracketed = line.compare(indent, std::string("「").size(), "「") == 0;
        EXPECT_TRUE(bracketed ? indent == 1 || indent == 2 : indent == 3) << line;
        EXPECT_NE(line.back(), ' ') << line;
    }
}

TEST(WindowsHelpText, TheUninstallLinesNameTheSettingsFileInAppDataAndTheEarlierOne)
{
    const std::string text = helpText();
    EXPECT_NE(text.find("%APPDATA%\\Mezamerun.ini"), std::string::npos);
    EXPECT_NE(text.find("C:\\Users\\<名前>\\AppData\\Roaming\\Mezamerun.ini"), std::string::npos);
    EXPECT_NE(text.find("Windows フォルダーに以前の Mezamerun.ini"), std::string::npos);
}

} // namespace
} // namespace mezamerun::ui
