#pragma once
// The windowed program's normal start: one instance per user, the process-wide services,
// the start-up requests, then the main window until it closes.

namespace nimbus::app {

int RunNormalStart(int argc, char** argv);

}  // namespace nimbus::app
