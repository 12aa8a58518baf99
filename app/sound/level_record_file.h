#pragma once

#include "core/level_record.h"

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace mezamerun::sound {

// The record of the user's output levels on disk (core/level_record.h has
// its rules), shared by every running copy of the program: a file `levels`
// (mode 0600) in a directory of the program's own (mode 0700) in the
// session's runtime directory. Copies take turns on it through a lock on
// that directory, which is never removed; the file is replaced whole, so a
// copy killed at any moment leaves the record before or after its change.
class LevelRecordFile {
public:
    // How long an update waits for another copy's turn to end: the caller
    // is the sound thread.
    static constexpr std::chrono::milliseconds kLongestWait{300};

    // The record of this session: in $XDG_RUNTIME_DIR/mezamerun. Nothing
    // when XDG_RUNTIME_DIR is unset or not an absolute path: then there is
    // no file, and the caller keeps the record in memory only.
    static std::optional<LevelRecordFile> inRuntimeDirectory();

    // The record in `directory`, made (mode 0700) when missing.
    explicit LevelRecordFile(std::filesystem::path directory);

    const std::filesystem::path& directory() const { return directory_; }
    std::filesystem::path file() const { return directory_ / "levels"; }

    using Change = std::function<void(core::LevelRecord& record)>;

    // Reads the record (empty when there is no file), runs `change` on it
    // and writes it back, all in this copy's turn; removes the file once the
    // record is empty. Nothing when done; otherwise why not, in words, and
    // the file is as it was. A damaged file, a symlink, a file or directory
    // owned by another user, is left alone and `change` does not run; it
    // may have run when the write failed.
    std::optional<std::string> update(const Change& change) const;

private:
    std::filesystem::path directory_;
};

// This running copy of the program.
core::RingerId thisRinger();

// The ringer a running process is, when it runs.
std::optional<core::RingerId> ringerOf(pid_t pid);

// Whether a ringer still runs: its pid is a process that started when it
// did. One whose process cannot be looked at (another user's /proc hidden)
// counts as alive, so that its outputs are not put back under it.
bool ringerAlive(const core::RingerId& ringer);

} // namespace mezamerun::sound
