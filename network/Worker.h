#pragma once
// The router's worker thread: drives every transfer of the process through one multi handle.

#include "TaskQueue.h"

namespace Http::detail {

// Runs the worker loop on the calling thread; never returns. `multi` is the worker's multi
// handle, already published in the queue so that submitters can wake it.
[[noreturn]] void RunWorker(TaskQueue& queue, CURLM* multi);

// Calls the task's action's Finished, if it has an action. An exception from the callback
// is reported on stderr and goes no further: it must not end the worker.
void NotifyFinished(Task& task);

}  // namespace Http::detail
