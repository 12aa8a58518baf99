#include "on_private_server.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>

namespace mezamerun::sound::test {

PrivateSoundServer* server = nullptr;
MonitorRecording* recording = nullptr;
QString recordingProblem;

int runOnPrivateServer(int argc, char** argv, Listening listening)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    PrivateSoundServer privateServer;
    const QString problem = privateServer.start();
    if (!problem.isEmpty())
        std::fprintf(stderr, "%s\n", qPrintable(problem));
    server = &privateServer;
    std::optional<MonitorRecording> listener;
    if (listening == Listening::Yes && privateServer.isRunning()) {
        listener.emplace(privateServer);
        recording = &*listener;
        recordingProblem = listener->start();
    }
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}

} // namespace mezamerun::sound::test
