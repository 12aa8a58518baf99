#pragma once

#include "core/user_notice.h"

#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace mezamerun::test {

// Remembers what it was told, from whichever thread told it.
class RecordingNotice : public core::UserNotice {
public:
    void tell(core::Trouble trouble, std::string_view details) override
    {
        const std::lock_guard lock(mutex_);
        told_.emplace_back(trouble, std::string(details));
    }
    std::vector<std::pair<core::Trouble, std::string>> told() const
    {
        const std::lock_guard lock(mutex_);
        return told_;
    }
    std::size_t count() const { return told().size(); }

private:
    mutable std::mutex mutex_;
    std::vector<std::pair<core::Trouble, std::string>> told_;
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
