#pragma once
// The library-wide queue of tasks, shared by the submitting threads and the worker.
//
// It is created on first use and never destroyed: the detached worker may still be using it
// while the process exits, and a queue torn down under it would crash the exit. Everything
// in it stays reachable from a static pointer, so leak checkers do not report it.

#include <list>
#include <mutex>

#include <curl/curl.h>

#include "NetWork/Http.h"

namespace Http::detail {

struct TaskQueue {
    // Guards the list structure, the pending flags while scanning, and the two fields below.
    // Never held while libcurl performs, while waiting, or during a callback.
    std::mutex lock;
    // In submission order; a task stays here from submission until its Finished has returned.
    // Only the worker changes a task after submission or removes it, so the worker may use a
    // task without the lock.
    std::list<Task> tasks;
    bool workerStarted = false;
    // Set by the worker while all its transfer slots are taken: it scans the queue again as
    // soon as one frees, so a new task needs no wake-up then.
    bool workerFull = false;
    // The worker's multi handle, once it exists; used to wake the worker for a new task.
    CURLM* multi = nullptr;
};

TaskQueue& SharedTaskQueue();

}  // namespace Http::detail
