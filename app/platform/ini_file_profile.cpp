#include "ini_file_profile.h"

#include "profile_file_name.h"

#include "core/ini_document.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <thread>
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

// A settings file the user made read-only stays as it is: it is not
// replaced behind the user's back, whoever may write the folder. The write
// permission that counts is the one of the user's class (owner, group,
// others), also for root, as the user set it with chmod.
bool userMayReplace(const fs::path& file)
{
#ifdef _WIN32
    std::error_code ec;
    const auto status = fs::status(file, ec);
    return ec || (status.permissions() & fs::perms::owner_write) != fs::perms::none;
#else
    struct stat info = {};
    if (::stat(file.c_str(), &info) != 0)
        return true; // not there yet
    if (info.st_uid == ::geteuid())
        return (info.st_mode & S_IWUSR) != 0;
    if (info.st_gid == ::getegid() || ::group_member(info.st_gid))
        return (info.st_mode & S_IWGRP) != 0;
    return (info.st_mode & S_IWOTH) != 0;
#endif
}

// Writers of the files in one folder take turns, so that two copies of the
// program closing at once (both asked to end at logout) neither lose the
// other's change nor remove each other's temporary file. The turn is a lock
// on the folder itself, so nothing more lies beside the settings; a writer
// that keeps it too long is not waited for.
class WriterTurn {
public:
    explicit WriterTurn(const fs::path& directory)
    {
#ifndef _WIN32
        fd_ = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd_ < 0)
            return;
        const auto giveUp = std::chrono::steady_clock::now() + kLongestWait;
        while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK || std::chrono::steady_clock::now() > giveUp)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        held_ = true;
#else
        (void)directory;
        held_ = true; // Windows keeps its settings through the private profile functions
#endif
    }
    ~WriterTurn()
    {
#ifndef _WIN32
        if (fd_ >= 0)
            ::close(fd_); // ends the turn
#endif
    }
    WriterTurn(const WriterTurn&) = delete;
    WriterTurn& operator=(const WriterTurn&) = delete;

    bool held() const { return held_; }

private:
    static constexpr std::chrono::milliseconds kLongestWait{2000};
    int fd_ = -1;
    bool held_ = false;
};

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
    if (!userMayReplace(target))
        return false;
    std::error_code made;
    fs::create_directories(target.parent_path(), made);
    const WriterTurn turn(target.parent_path());
    if (!turn.held())
        return false;
    // A file that exists but cannot be read is never overwritten: its values would be lost.
    const auto content = readWhole(target);
    if (!content)
        return false;
    const auto updated = core::iniWithValue(*content, section, key, value);
    return updated && replaceFile(target, *updated);
}

} // namespace mezamerun::platform
