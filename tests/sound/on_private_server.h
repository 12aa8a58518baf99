#pragma once

#include "private_sound_server.h"

#include <QString>

namespace mezamerun::sound::test {

// Set up by runOnPrivateServer before the first test runs.
extern PrivateSoundServer* server;
extern MonitorRecording* recording; // null unless the tests listen
extern QString recordingProblem;

enum class Listening { No, Yes };

// Starts this test's own sound server, and with Listening::Yes a recording
// of its output, before the application object and the first sound, so
// the sound service connects to it and never to a server the machine may
// already have; then runs the tests. The monitor of an idle null sink takes
// up to two seconds to deliver, so one recording serves all the tests.
int runOnPrivateServer(int argc, char** argv, Listening listening);

} // namespace mezamerun::sound::test
