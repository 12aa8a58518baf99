#pragma once

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

#include <cstdint>
#include <optional>
#include <vector>

namespace mezamerun::sound::test {

// A PulseAudio server of this test alone, with one null sink, in a fresh
// runtime directory: tests running side by side, or a desktop's own server,
// never hear each other. Stopped by the destructor, and by the kernel should
// the test die first.
class PrivateSoundServer {
public:
    PrivateSoundServer() = default;
    ~PrivateSoundServer();
    PrivateSoundServer(const PrivateSoundServer&) = delete;
    PrivateSoundServer& operator=(const PrivateSoundServer&) = delete;

    // Starts the server, waits until it answers and points this process's
    // sound clients at it. Returns what went wrong, or an empty string.
    QString start();
    void stop();

    bool isRunning() const;
    // For a test that stops the server's process to see a hung server.
    qint64 processId() const { return server_.processId(); }
    QString problem() const { return problem_; }
    QString monitorSource() const;
    // The environment for the server's own tools (pactl, parec).
    QProcessEnvironment toolEnvironment() const;
    QString runtimeDirectory() const { return runtimeDirectory_.path(); }
    // Where its clients connect.
    QString socket() const;
    // What `pactl <arguments>` prints about this server, or nothing when it fails.
    std::optional<QString> pactl(const QStringList& arguments) const;

private:
    bool answers();
    QString serverLog() const;

    QTemporaryDir runtimeDirectory_{QDir::tempPath() + QStringLiteral("/mezamerun-sound-XXXXXX")};
    QProcess server_;
    QString problem_;
};

// parec on the null sink's monitor: raw 16-bit mono samples to a file. The
// monitor of an idle null sink only starts to deliver after up to two
// seconds, so one recording serves several tests, each reading its own part.
class MonitorRecording {
public:
    static constexpr int kSampleRate = 22050;

    // The default sink's monitor, or the source named.
    explicit MonitorRecording(const PrivateSoundServer& server, const QString& source = {});
    ~MonitorRecording();
    MonitorRecording(const MonitorRecording&) = delete;
    MonitorRecording& operator=(const MonitorRecording&) = delete;

    // Starts parec and waits until samples arrive. Returns what went wrong,
    // or an empty string.
    QString start();
    void stop();
    // Samples recorded so far; those from a count taken earlier on are the
    // ones recorded since.
    std::size_t sampleCount() const;
    std::vector<std::int16_t> samplesFrom(std::size_t first) const;

private:
    const PrivateSoundServer& server_;
    QString source_;
    QString path_;
    QProcess parec_;
};

} // namespace mezamerun::sound::test
