// nimbus-ocr-cli: the small front program. It answers a plain --help itself; for anything
// else it keeps the embedded engine's OpenMP to one thread and then loads the recognition
// job module (JobModule.h), which brings in every heavy library once.

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "cli/CliOptions.h"
#include "cli/JobModule.h"
#include "cli/OpenMpLimit.h"
#include "platform/BuildConfig.h"

namespace {

// The folder of this program, from the kernel's link (argv[0] may be a bare name).
std::string ProgramFolder() {
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) {
        return ".";
    }
    std::string folder(path, static_cast<std::size_t>(length));
    const std::size_t slash = folder.rfind('/');
    return slash == std::string::npos ? std::string(".") : folder.substr(0, slash);
}

}  // namespace

int main(int argc, char** argv) {
    using namespace nimbus::cli;
    // Only the plain form is answered here; any other command line, --help among other
    // arguments included, goes to the job's full parsing.
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(UsageText().c_str(), stdout);
        return 0;
    }
    nimbus::LimitOpenMpThreadsBeforeLoading();

    const std::string folder = ProgramFolder();
    // Beside the program in the build folder; among the private helpers once installed.
    const std::string candidates[] = {
        folder + "/" + kJobModuleName,
        folder + "/" + NIMBUS_HELPER_FOLDER_FROM_PROGRAM + "/" + kJobModuleName};
    std::string why;
    for (const std::string& candidate : candidates) {
        // Never unloaded: the job's libraries stay until the process ends.
        void* module = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr) {
            const char* error = dlerror();
            if (why.empty() && access(candidate.c_str(), F_OK) == 0 && error != nullptr) {
                why = error;  // the module is there but does not load: the more useful message
            }
            continue;
        }
        auto entry = reinterpret_cast<JobEntry>(dlsym(module, kJobEntryName));
        if (entry == nullptr) {
            std::fprintf(stderr, "nimbus-ocr-cli: %s has no entry point %s\n", candidate.c_str(),
                         kJobEntryName);
            return 2;
        }
        return entry(argc, argv);
    }
    std::fprintf(stderr, "nimbus-ocr-cli: cannot load the recognition job (%s): %s\n", kJobModuleName,
                 why.empty() ? "not found beside the program or among its helpers" : why.c_str());
    return 2;
}
