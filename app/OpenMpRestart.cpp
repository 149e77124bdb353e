#include "app/OpenMpRestart.h"

#include <unistd.h>

#include <cstdlib>

namespace nimbus::app {

void LimitOpenMpThreadsForThisProgram(char** argv) {
    if (std::getenv("OMP_THREAD_LIMIT") != nullptr || std::getenv("OMP_NUM_THREADS") != nullptr) {
        return;
    }
    if (setenv("OMP_THREAD_LIMIT", "1", 0) != 0) {
        return;
    }
    execv("/proc/self/exe", argv);
    // Still here: the restart failed; go on with OpenMP's own choice.
}

}  // namespace nimbus::app
