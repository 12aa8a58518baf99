#include "private_sound_server.h"

#include "support/child_process.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

namespace mezamerun::sound::test {

using mezamerun::test::endWithThisProcess;
using mezamerun::test::stopProcess;

namespace {

const QString kSink = QStringLiteral("mezamerun_test_sink");
constexpr int kStartTimeoutMs = 15000;
constexpr const char* kInstallHint = "install the Debian packages pulseaudio and pulseaudio-utils "
                                     "(apt-get install pulseaudio pulseaudio-utils)";

QString socketPath(const QString& runtimeDirectory)
{
    return runtimeDirectory + QStringLiteral("/native");
}

} // namespace

PrivateSoundServer::~PrivateSoundServer()
{
    stop();
}

QString PrivateSoundServer::start()
{
    const QString pulseaudio = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
    if (pulseaudio.isEmpty())
        return problem_ = QStringLiteral("pulseaudio was not found: ") + QString::fromLatin1(kInstallHint);
    for (const QString& tool : {QStringLiteral("pactl"), QStringLiteral("parec")}) {
        if (QStandardPaths::findExecutable(tool).isEmpty())
            return problem_ = tool + QStringLiteral(" was not found: ") + QString::fromLatin1(kInstallHint);
    }
    if (!runtimeDirectory_.isValid())
        return problem_ = QStringLiteral("no temporary runtime directory: ") + runtimeDirectory_.errorString();

    server_.setProcessEnvironment(toolEnvironment());
    server_.setProgram(pulseaudio);
    // -n: none of the desktop's modules, only a sink that plays into nothing
    // and the socket the clients talk to.
    server_.setArguments({
        QStringLiteral("-n"),
        QStringLiteral("--daemonize=no"),
        QStringLiteral("--exit-idle-time=-1"),
        QStringLiteral("--disallow-exit"),
        QStringLiteral("--log-target=stderr"),
        QStringLiteral("-L"),
        QStringLiteral("module-null-sink sink_name=") + kSink,
        QStringLiteral("-L"),
        QStringLiteral("module-native-protocol-unix auth-anonymous=1 socket=") + socketPath(runtimeDirectory()),
    });
    server_.setStandardOutputFile(runtimeDirectory() + QStringLiteral("/server.log"));
    server_.setStandardErrorFile(runtimeDirectory() + QStringLiteral("/server.log"), QIODevice::Append);
    endWithThisProcess(server_);
    server_.start();
    if (!server_.waitForStarted(kStartTimeoutMs))
        return problem_ = QStringLiteral("pulseaudio did not start: ") + server_.errorString();

    QElapsedTimer waited;
    waited.start();
    while (!answers()) {
        if (server_.state() == QProcess::NotRunning) {
            return problem_ = QStringLiteral("pulseaudio stopped at once, exit code %1:\n%2")
                                  .arg(server_.exitCode())
                                  .arg(serverLog());
        }
        if (waited.elapsed() > kStartTimeoutMs) {
            stop();
            return problem_ = QStringLiteral("pulseaudio did not answer pactl info within %1 ms:\n%2")
                                  .arg(kStartTimeoutMs)
                                  .arg(serverLog());
        }
        QThread::msleep(50);
    }

    // Read by the sound clients inside this process when they first connect,
    // which is why the server has to be up before the first sound is made.
    qputenv("XDG_RUNTIME_DIR", runtimeDirectory().toLocal8Bit());
    qputenv("PULSE_SERVER", (QStringLiteral("unix:") + socketPath(runtimeDirectory())).toLocal8Bit());
    qputenv("PULSE_COOKIE", (runtimeDirectory() + QStringLiteral("/cookie")).toLocal8Bit());
    return problem_ = QString();
}

void PrivateSoundServer::stop()
{
    stopProcess(server_);
}

bool PrivateSoundServer::isRunning() const
{
    return server_.state() == QProcess::Running;
}

QString PrivateSoundServer::socket() const
{
    return socketPath(runtimeDirectory());
}

QString PrivateSoundServer::monitorSource() const
{
    return kSink + QStringLiteral(".monitor");
}

QProcessEnvironment PrivateSoundServer::toolEnvironment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString directory = runtimeDirectory();
    // Its own home too, so that the server's cookie and state files stay out
    // of the real user's and away from other tests.
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), directory);
    environment.insert(QStringLiteral("HOME"), directory);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), directory + QStringLiteral("/config"));
    environment.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + socketPath(directory));
    environment.insert(QStringLiteral("PULSE_COOKIE"), directory + QStringLiteral("/cookie"));
    return environment;
}

bool PrivateSoundServer::answers()
{
    QProcess pactl;
    pactl.setProcessEnvironment(toolEnvironment());
    pactl.setProcessChannelMode(QProcess::MergedChannels);
    endWithThisProcess(pactl);
    pactl.start(QStringLiteral("pactl"), {QStringLiteral("info")});
    if (!pactl.waitForFinished(5000)) {
        stopProcess(pactl);
        return false;
    }
    return pactl.exitStatus() == QProcess::NormalExit && pactl.exitCode() == 0;
}

std::optional<QString> PrivateSoundServer::pactl(const QStringList& arguments) const
{
    QProcess pactl;
    pactl.setProcessEnvironment(toolEnvironment());
    endWithThisProcess(pactl);
    pactl.start(QStringLiteral("pactl"), arguments);
    if (!pactl.waitForFinished(5000)) {
        stopProcess(pactl);
        return std::nullopt;
    }
    if (pactl.exitStatus() != QProcess::NormalExit || pactl.exitCode() != 0)
        return std::nullopt;
    return QString::fromLocal8Bit(pactl.readAllStandardOutput());
}

QString PrivateSoundServer::serverLog() const
{
    QFile log(runtimeDirectory() + QStringLiteral("/server.log"));
    if (!log.open(QIODevice::ReadOnly))
        return QStringLiteral("(no server log)");
    return QString::fromLocal8Bit(log.readAll());
}

MonitorRecording::MonitorRecording(const PrivateSoundServer& server, const QString& source)
    : server_(server), source_(source.isEmpty() ? server.monitorSource() : source),
      path_(server.runtimeDirectory() + QStringLiteral("/") + source_ + QStringLiteral(".raw"))
{
}

MonitorRecording::~MonitorRecording()
{
    stop();
}

QString MonitorRecording::start()
{
    QFile::remove(path_);
    parec_.setProcessEnvironment(server_.toolEnvironment());
    parec_.setStandardOutputFile(path_);
    parec_.setStandardErrorFile(path_ + QStringLiteral(".log"));
    endWithThisProcess(parec_);
    parec_.start(QStringLiteral("parec"), {
                                              QStringLiteral("--device=") + source_,
                                              QStringLiteral("--format=s16le"),
                                              QStringLiteral("--rate=%1").arg(kSampleRate),
                                              QStringLiteral("--channels=1"),
                                              QStringLiteral("--latency-msec=10"),
                                          });
    if (!parec_.waitForStarted(5000))
        return QStringLiteral("parec did not start: ") + parec_.errorString();

    // The monitor of a null sink streams silence all the time, so samples
    // arriving means the recording has really begun.
    QElapsedTimer waited;
    waited.start();
    while (sampleCount() < kSampleRate / 10) {
        if (parec_.state() == QProcess::NotRunning || waited.elapsed() > 10000) {
            QFile log(path_ + QStringLiteral(".log"));
            log.open(QIODevice::ReadOnly);
            return QStringLiteral("parec recorded nothing:\n") + QString::fromLocal8Bit(log.readAll());
        }
        QThread::msleep(10);
    }
    return {};
}

void MonitorRecording::stop()
{
    stopProcess(parec_);
}

std::size_t MonitorRecording::sampleCount() const
{
    return static_cast<std::size_t>(QFileInfo(path_).size() / 2);
}

std::vector<std::int16_t> MonitorRecording::samplesFrom(std::size_t first) const
{
    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(static_cast<qint64>(first * 2)))
        return {};
    const QByteArray bytes = file.readAll();
    std::vector<std::int16_t> samples(static_cast<std::size_t>(bytes.size() / 2));
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const auto low = static_cast<std::uint8_t>(bytes[static_cast<qsizetype>(2 * i)]);
        const auto high = static_cast<std::uint8_t>(bytes[static_cast<qsizetype>(2 * i + 1)]);
        samples[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(low | high << 8));
    }
    return samples;
}

} // namespace mezamerun::sound::test
