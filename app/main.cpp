// Entry point of nimbus-ocr.

#include <clocale>

#include "app/NormalStart.h"
#include "app/OpenMpRestart.h"
#include "app/UninstallFeedback.h"

int main(int argc, char** argv) {
    // Command-line texts are in the user's locale; numbers are still read the "C" way.
    std::setlocale(LC_CTYPE, "");
    if (nimbus::app::IsUninstallFeedbackMode(argc, argv)) {
        return nimbus::app::RunUninstallFeedback(argc, argv);
    }
    // The embedded engine runs in this process too: keep OpenMP to one thread, like the
    // command-line program does.
    nimbus::app::LimitOpenMpThreadsForThisProgram(argv);
    return nimbus::app::RunNormalStart(argc, argv);
}
