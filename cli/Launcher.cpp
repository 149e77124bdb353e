// nimbus-ocr-cli: the small front program. It answers a plain --help itself; for anything
// else it keeps the embedded engine's OpenMP to one thread, lets the job keep the memory it
// frees, and then loads the recognition job module (JobModule.h), which brings in every heavy
// library once.

#include <cstdio>
#include <cstring>

#include "cli/CliOptions.h"
#include "cli/JobModule.h"
#include "platform/BuildConfig.h"
#include "platform/ModuleLauncher.h"

int main(int argc, char** argv) {
    using namespace nimbus::cli;
    // Only the plain form is answered here; any other command line, --help among other
    // arguments included, goes to the job's full parsing.
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(UsageText().c_str(), stdout);
        return 0;
    }
    nimbus::LimitOpenMpThreadsBeforeLoading();
    nimbus::KeepFreedMemoryForReuse();
    return nimbus::RunProgramModule("nimbus-ocr-cli", "the recognition job", kJobModuleName, kJobEntryName,
                                    NIMBUS_HELPER_FOLDER_FROM_PROGRAM, argc, argv);
}
