#pragma once
// The embedded engine parallelises with OpenMP. Left alone, OpenMP starts a thread per core
// and, on a busy machine, spends more time waiting for its threads than it saves; it also
// fights the rest of the program for the cores. OMP_THREAD_LIMIT=1 keeps it to the calling
// thread, but the OpenMP runtime reads the variable only when it is loaded, at program start.

namespace nimbus {

// Call first thing in main. When neither OMP_THREAD_LIMIT nor OMP_NUM_THREADS is set, sets
// OMP_THREAD_LIMIT=1 and starts the program again in place with the same arguments, so the
// runtime sees it. Returns (doing nothing) when the user set either variable or the restart
// is impossible.
void LimitOpenMpThreadsForThisProgram(char** argv);

}  // namespace nimbus
