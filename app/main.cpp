// Entry point of nimbus-ocr.

#include <clocale>
#include <cstdio>

#include "app/UninstallFeedback.h"

namespace {

// The normal start (single instance, start-up requests, main window) arrives with the main
// window; until then the program has nothing to show.
int RunNormalStart(int /*argc*/, char** /*argv*/) {
    std::fputs(
        "nimbus-ocr: the main window is not part of this build yet; "
        "nimbus-ocr-cli recognises files from the command line\n",
        stderr);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Command-line texts are in the user's locale; numbers are still read the "C" way.
    std::setlocale(LC_CTYPE, "");
    if (nimbus::app::IsUninstallFeedbackMode(argc, argv)) {
        return nimbus::app::RunUninstallFeedback(argc, argv);
    }
    return RunNormalStart(argc, argv);
}
