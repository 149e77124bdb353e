#pragma once
// The router's worker thread: drives every transfer of the process through one multi handle.

#include "network/TaskQueue.h"

namespace Http::detail {

// Runs the worker loop on the calling thread; never returns. `multi` is the worker's multi
// handle, already published in the queue so that submitters can wake it.
[[noreturn]] void RunWorker(TaskQueue& queue, CURLM* multi);

}  // namespace Http::detail
