#pragma once
// The embedded engine parallelises with OpenMP. Left alone, OpenMP starts a thread per core
// and, on a busy machine, spends more time waiting for its threads than it saves; it also
// fights the rest of the program (and the other pages' engines) for the cores.
// OMP_THREAD_LIMIT=1 keeps it to the calling thread, but the OpenMP runtime reads the
// variable only once, when it is loaded; and a variable set from inside a program is lost
// again when the C library starts up, so it must be set before the runtime is loaded later.

namespace nimbus {

// Sets OMP_THREAD_LIMIT=1 unless the user set OMP_THREAD_LIMIT or OMP_NUM_THREADS. Call it
// before loading anything that brings in the OpenMP runtime.
void LimitOpenMpThreadsBeforeLoading();

}  // namespace nimbus
