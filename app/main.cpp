// Entry point of nimbus-ocr.

#include <clocale>
#include <cstdio>

#include "app/UninstallFeedback.h"
#ifdef NIMBUS_HAVE_MAIN_WINDOW
#include "app/NormalStart.h"
#include "app/OpenMpRestart.h"
#endif

int main(int argc, char** argv) {
    // Command-line texts are in the user's locale; numbers are still read the "C" way.
    std::setlocale(LC_CTYPE, "");
    if (nimbus::app::IsUninstallFeedbackMode(argc, argv)) {
        return nimbus::app::RunUninstallFeedback(argc, argv);
    }
#ifdef NIMBUS_HAVE_MAIN_WINDOW
    // The embedded engine runs in this process too: keep OpenMP to one thread, like the
    // command-line program does.
    nimbus::app::LimitOpenMpThreadsForThisProgram(argv);
    return nimbus::app::RunNormalStart(argc, argv);
#else
    std::fputs("nimbus-ocr: this build has no main window; nimbus-ocr-cli recognises files\n", stderr);
    return 0;
#endif
}
