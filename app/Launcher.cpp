// nimbus-ocr: the small front program. It keeps the embedded engine's OpenMP to one thread,
// as the command line does, and then loads the windowed program (WindowModule.h), which
// brings in every heavy library once, with the limit already in place.

#include "app/WindowModule.h"
#include "platform/BuildConfig.h"
#include "platform/ModuleLauncher.h"

int main(int argc, char** argv) {
    using namespace nimbus::app;
    nimbus::LimitOpenMpThreadsBeforeLoading();
    return nimbus::RunProgramModule("nimbus-ocr", "the program", kWindowModuleName, kWindowEntryName,
                                    NIMBUS_HELPER_FOLDER_FROM_PROGRAM, argc, argv);
}
