#pragma once
// The windowed program links the embedded engine, and so the OpenMP runtime, from the start:
// the runtime reads OMP_THREAD_LIMIT only when it loads, before main runs. To keep the engine
// to one thread, as the command line does, the program starts itself again with the variable
// set.

namespace nimbus::app {

// Call first thing in main. When neither OMP_THREAD_LIMIT nor OMP_NUM_THREADS is set, sets
// OMP_THREAD_LIMIT=1 and starts the program again in place with the same arguments. Returns
// (doing nothing) when the user set either variable or the restart is impossible.
void LimitOpenMpThreadsForThisProgram(char** argv);

}  // namespace nimbus::app
