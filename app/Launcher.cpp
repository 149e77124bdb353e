// nimbus-ocr: the small front program. It keeps the embedded engine's OpenMP to one thread,
// as the command line does, and then loads the windowed program (WindowModule.h), which
// brings in every heavy library once, with the limit already in place.

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/WindowModule.h"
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
    using namespace nimbus::app;
    // The user's own choice of either variable stands.
    if (std::getenv("OMP_THREAD_LIMIT") == nullptr && std::getenv("OMP_NUM_THREADS") == nullptr) {
        setenv("OMP_THREAD_LIMIT", "1", 0);
    }
    const std::string folder = ProgramFolder();
    // Beside the program in the build folder; among the private helpers once installed.
    const std::string candidates[] = {
        folder + "/" + kWindowModuleName,
        folder + "/" + NIMBUS_HELPER_FOLDER_FROM_PROGRAM + "/" + kWindowModuleName};
    std::string why;
    for (const std::string& candidate : candidates) {
        // Never unloaded: the program's libraries stay until the process ends.
        void* module = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr) {
            const char* error = dlerror();
            if (why.empty() && access(candidate.c_str(), F_OK) == 0 && error != nullptr) {
                why = error;  // the module is there but does not load: the more useful message
            }
            continue;
        }
        auto entry = reinterpret_cast<WindowEntry>(dlsym(module, kWindowEntryName));
        if (entry == nullptr) {
            std::fprintf(stderr, "nimbus-ocr: %s has no entry point %s\n", candidate.c_str(),
                         kWindowEntryName);
            return 2;
        }
        return entry(argc, argv);
    }
    std::fprintf(stderr, "nimbus-ocr: cannot load the program (%s): %s\n", kWindowModuleName,
                 why.empty() ? "not found beside the program or among its helpers" : why.c_str());
    return 2;
}
