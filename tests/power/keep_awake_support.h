#pragma once

#include "core/trouble_channel.h"
#include "support/recording_notice.h"

#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace mezamerun::test {

// The program's trouble channel, keeping for the test what it says: its
// lines (without the program's name) and the user's notice, from whichever
// thread they come. Declared before what reports through it, so it outlives it.
class RecordedTroubles {
public:
    RecordedTroubles()
        : channel_(
              [this](const std::string& line) {
                  const std::lock_guard lock(mutex_);
                  lines_.push_back(line);
              },
              &notice)
    {
    }
    RecordedTroubles(const RecordedTroubles&) = delete;
    RecordedTroubles& operator=(const RecordedTroubles&) = delete;

    core::TroubleChannel& channel() { return channel_; }

    std::vector<std::string> lines() const
    {
        const std::lock_guard lock(mutex_);
        return lines_;
    }
    // How many lines said so far start with `start`.
    int linesStartingWith(const std::string& start) const
    {
        const std::vector<std::string> said = lines();
        return static_cast<int>(std::count_if(said.begin(), said.end(),
                                              [&start](const std::string& line) { return line.starts_with(start); }));
    }

    RecordingNotice notice;

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
    core::TroubleChannel channel_;
};

// Standard error, kept in a file while this lives.
class StderrCapture {
public:
    StderrCapture() : file_(directory_.filePath(QStringLiteral("stderr")))
    {
        std::fflush(stderr);
        saved_ = ::dup(2);
        if (file_.open(QIODevice::ReadWrite))
            ::dup2(file_.handle(), 2);
    }
    ~StderrCapture()
    {
        std::fflush(stderr);
        ::dup2(saved_, 2);
        ::close(saved_);
    }
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    // How many lines written so far start with `start`.
    int linesStartingWith(const QString& start) const
    {
        QFile written(file_.fileName());
        if (!written.open(QIODevice::ReadOnly))
            return -1;
        int lines = 0;
        for (const QByteArray& line : written.readAll().split('\n'))
            lines += QString::fromUtf8(line).startsWith(start) ? 1 : 0;
        return lines;
    }

private:
    QTemporaryDir directory_;
    QFile file_;
    int saved_ = -1;
};

} // namespace mezamerun::test
