#include "ini_file_profile.h"

#include "profile_file_name.h"

#include "core/ini_document.h"

#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace mezamerun::platform {
namespace {

// The file's bytes; empty for a missing file, nothing when it cannot be read.
std::optional<std::string> readWhole(const fs::path& file)
{
    std::error_code ec;
    const auto status = fs::status(file, ec);
    if (status.type() == fs::file_type::not_found)
        return std::string();
    if (ec || status.type() != fs::file_type::regular)
        return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream content;
    content << in.rdbuf();
    if (in.bad())
        return std::nullopt;
    return content.str();
}

std::FILE* createExclusive(const fs::path& path)
{
#ifdef _WIN32
    std::FILE* file = nullptr;
    return _wfopen_s(&file, path.c_str(), L"wbx") == 0 ? file : nullptr;
#else
    return std::fopen(path.c_str(), "wbx");
#endif
}

bool writeAndClose(std::FILE* file, std::string_view content)
{
    bool ok = std::fwrite(content.data(), 1, content.size(), file) == content.size();
    ok = std::fflush(file) == 0 && ok;
#ifndef _WIN32
    ok = ::fsync(fileno(file)) == 0 && ok;
#endif
    return std::fclose(file) == 0 && ok;
}

// Written beside the target and renamed over it, so the settings file is
// always whole. One temporary name per file: a write killed before its
// rename leaves that one file, which the next write removes, instead of a
// new stray copy every time.
bool replaceFile(const fs::path& target, std::string_view content)
{
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    fs::path temporary = target;
    temporary += ".tmp";
    fs::remove(temporary, ec);
    std::FILE* file = createExclusive(temporary);
    if (!file)
        return false;
    bool ok = writeAndClose(file, content);
    if (ok && fs::exists(target, ec))
        fs::permissions(temporary, fs::status(target, ec).permissions(), ec);
    if (ok) {
        fs::rename(temporary, target, ec);
        ok = !ec;
    }
    if (!ok)
        fs::remove(temporary, ec);
    return ok;
}

} // namespace

IniFileProfile::IniFileProfile(fs::path directory)
    : directory_(std::move(directory))
{
}

std::string IniFileProfile::readString(std::string_view fileName, std::string_view section, std::string_view key)
{
    if (!isBareFileName(fileName) || directory_.empty())
        return {};
    const auto content = readWhole(directory_ / fs::path(fileName));
    return content ? core::iniValue(*content, section, key) : std::string();
}

bool IniFileProfile::writeString(std::string_view fileName, std::string_view section, std::string_view key,
                                 std::string_view value)
{
    if (!isBareFileName(fileName) || directory_.empty())
        return false;
    fs::path target = directory_ / fs::path(fileName);
    std::error_code ec;
    // A settings file linked from elsewhere is updated where it really lives.
    if (fs::is_symlink(target, ec)) {
        target = fs::canonical(target, ec);
        if (ec)
            return false;
    }
    // A file that exists but cannot be read is never overwritten: its values would be lost.
    const auto content = readWhole(target);
    if (!content)
        return false;
    const auto updated = core::iniWithValue(*content, section, key, value);
    return updated && replaceFile(target, *updated);
}

} // namespace mezamerun::platform
