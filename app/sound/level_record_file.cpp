#include "level_record_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>
#include <thread>
#include <vector>

namespace mezamerun::sound {
namespace {

namespace fs = std::filesystem;

constexpr const char* kFileName = "levels";
// One temporary name: a writer killed before its rename leaves this one
// file, which the next update takes away.
constexpr const char* kTemporaryName = "levels.tmp";
// Far more than any desk has outputs; a bigger file is not the program's.
constexpr std::size_t kLargestFile = 1 << 20;
constexpr auto kTurnRetry = std::chrono::milliseconds(5);

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    // Closes it and says whether the close went well.
    bool close()
    {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

std::string because(int error)
{
    return std::error_code(error, std::generic_category()).message();
}

std::string failed(const std::string& what, const fs::path& path, int error)
{
    return what + " " + path.string() + ": " + because(error);
}

std::optional<std::string> checkOwned(int fd, const fs::path& path, mode_t kind)
{
    struct stat info = {};
    if (::fstat(fd, &info) != 0)
        return failed("cannot look at", path, errno);
    if ((info.st_mode & S_IFMT) != kind)
        return path.string() + " is not a " + (kind == S_IFDIR ? "directory" : "regular file") + ", left alone";
    if (info.st_uid != ::geteuid())
        return path.string() + " belongs to another user, left alone";
    if (kind == S_IFDIR && (info.st_mode & 07777) != 0700 && ::fchmod(fd, 0700) != 0)
        return failed("cannot make private", path, errno);
    return std::nullopt;
}

// The directory, opened for the turn and for the file's operations: every
// name is looked up in it, never through a path that could be swapped.
std::optional<std::string> openDirectory(const fs::path& directory, int& fd)
{
    if (::mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST)
        return failed("cannot make", directory, errno);
    fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ELOOP || errno == ENOTDIR)
            return directory.string() + " is a symlink or not a directory, left alone";
        return failed("cannot open", directory, errno);
    }
    return checkOwned(fd, directory, S_IFDIR);
}

// Waits a bounded time for the other copies' turns to end.
std::optional<std::string> takeTurn(int directory, const fs::path& path)
{
    const auto giveUp = std::chrono::steady_clock::now() + LevelRecordFile::kLongestWait;
    while (::flock(directory, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR)
            return failed("cannot lock", path, errno);
        if (std::chrono::steady_clock::now() >= giveUp)
            return path.string() + " stayed locked by another copy of the program for "
                + std::to_string(LevelRecordFile::kLongestWait.count()) + " ms";
        std::this_thread::sleep_for(kTurnRetry);
    }
    return std::nullopt;
}

// The file's text; nothing (and no failure) when there is no file.
std::optional<std::string> readText(int directory, const fs::path& path, std::optional<std::string>& text)
{
    const Descriptor file(::openat(directory, kFileName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file) {
        if (errno == ENOENT)
            return std::nullopt;
        if (errno == ELOOP)
            return path.string() + " is a symlink, left alone";
        return failed("cannot open", path, errno);
    }
    if (auto refused = checkOwned(file.get(), path, S_IFREG))
        return refused;
    std::string content;
    char buffer[4096];
    while (true) {
        const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return failed("cannot read", path, errno);
        if (got == 0)
            break;
        content.append(buffer, static_cast<std::size_t>(got));
        if (content.size() > kLargestFile)
            return path.string() + " is too large to be the record, left alone";
    }
    text = std::move(content);
    return std::nullopt;
}

bool writeAll(int fd, std::string_view text)
{
    while (!text.empty()) {
        const ssize_t written = ::write(fd, text.data(), text.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// Written beside the file and renamed over it, each step on disk before the
// next, so the record is whole after a crash or a power cut at any moment.
std::optional<std::string> replaceText(int directory, const fs::path& path, std::string_view text)
{
    if (::unlinkat(directory, kTemporaryName, 0) != 0 && errno != ENOENT)
        return failed("cannot remove the temporary file beside", path, errno);
    Descriptor file(
        ::openat(directory, kTemporaryName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file)
        return failed("cannot create the temporary file beside", path, errno);
    bool ok = ::fchmod(file.get(), 0600) == 0; // whatever the umask
    ok = ok && writeAll(file.get(), text);
    ok = ok && ::fsync(file.get()) == 0;
    ok = file.close() && ok;
    ok = ok && ::renameat(directory, kTemporaryName, directory, kFileName) == 0;
    const int error = errno;
    if (!ok) {
        ::unlinkat(directory, kTemporaryName, 0);
        return failed("cannot write", path, error);
    }
    ::fsync(directory);
    return std::nullopt;
}

std::optional<std::string> removeFile(int directory, const fs::path& path)
{
    if (::unlinkat(directory, kFileName, 0) != 0 && errno != ENOENT)
        return failed("cannot remove", path, errno);
    ::unlinkat(directory, kTemporaryName, 0);
    ::fsync(directory);
    return std::nullopt;
}

// /proc/PID/stat: "pid (name) state ppid ...", the name being any bytes up
// to the last ')'. The start time is field 22, the 20th after the name.
struct ProcessStat {
    char state = '?';
    std::uint64_t startTime = 0;
};

enum class Lookup { Found, Gone, Unknown };

Lookup lookAt(pid_t pid, ProcessStat& stat)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    if (!in) {
        std::error_code ec;
        return fs::exists("/proc/" + std::to_string(pid), ec) || ec ? Lookup::Unknown : Lookup::Gone;
    }
    std::string line;
    std::getline(in, line);
    const auto nameEnd = line.rfind(')');
    if (nameEnd == std::string::npos)
        return Lookup::Unknown;
    std::istringstream fields(line.substr(nameEnd + 1));
    fields >> stat.state;
    std::string skipped;
    for (int field = 4; field < 22; ++field)
        fields >> skipped;
    fields >> stat.startTime;
    return fields ? Lookup::Found : Lookup::Unknown;
}

bool ended(char state)
{
    return state == 'Z' || state == 'X'; // a zombie has ended, only its parent has not looked yet
}

} // namespace

std::optional<LevelRecordFile> LevelRecordFile::inRuntimeDirectory()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !fs::path(runtime).is_absolute())
        return std::nullopt;
    return LevelRecordFile(fs::path(runtime) / "mezamerun");
}

LevelRecordFile::LevelRecordFile(fs::path directory) : directory_(std::move(directory)) {}

std::optional<std::string> LevelRecordFile::update(const Change& change) const
{
    int fd = -1;
    auto refused = openDirectory(directory_, fd);
    const Descriptor directory(fd); // its close ends the turn
    if (refused)
        return refused;
    if (auto busy = takeTurn(directory.get(), directory_))
        return busy;

    const fs::path path = file();
    std::optional<std::string> text;
    if (auto unreadable = readText(directory.get(), path, text))
        return unreadable;
    auto record = text ? core::parseLevelRecord(*text) : core::LevelRecord{};
    if (!record)
        return path.string() + " is damaged or of another version, left as it is";

    change(*record);
    if (record->empty())
        return text ? removeFile(directory.get(), path) : std::nullopt;
    const std::string updated = core::formatLevelRecord(*record);
    if (text == updated)
        return std::nullopt;
    return replaceText(directory.get(), path, updated);
}

std::optional<core::RingerId> ringerOf(pid_t pid)
{
    ProcessStat stat;
    if (lookAt(pid, stat) != Lookup::Found || ended(stat.state))
        return std::nullopt;
    return core::RingerId{pid, stat.startTime};
}

core::RingerId thisRinger()
{
    const pid_t self = ::getpid();
    return ringerOf(self).value_or(core::RingerId{self, 0});
}

bool ringerAlive(const core::RingerId& ringer)
{
    if (ringer.pid <= 0 || ringer.pid != static_cast<pid_t>(ringer.pid))
        return false;
    ProcessStat stat;
    switch (lookAt(static_cast<pid_t>(ringer.pid), stat)) {
    case Lookup::Gone:
        return false;
    case Lookup::Unknown:
        return true;
    case Lookup::Found:
        break;
    }
    return !ended(stat.state) && stat.startTime == ringer.startTime;
}

} // namespace mezamerun::sound
