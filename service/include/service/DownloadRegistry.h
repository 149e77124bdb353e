#pragma once
// The downloads that are still running, by id.
//
// A window that wants to stop its download must not write into the request's tag: the router
// releases the tag when the transfer ends, possibly just before the window acts. The window
// keeps the download's id instead and cancels through this registry; the dispatcher reads the
// flag on the router's thread and drops the entry when the transfer has ended, after which a
// late cancel is a harmless no-op.

#include <cstdint>
#include <mutex>
#include <unordered_map>

#include "service/ServiceTag.h"

namespace nimbus::service {

class DownloadRegistry {
public:
    // Process-wide; never destroyed, since the router's thread may still report while the
    // process exits.
    static DownloadRegistry& Instance();

    DownloadRegistry() = default;
    ~DownloadRegistry() = default;
    DownloadRegistry(const DownloadRegistry&) = delete;
    DownloadRegistry& operator=(const DownloadRegistry&) = delete;

    // A new running download with a fresh, non-zero id.
    DownloadId Add();
    void Remove(DownloadId id);
    // Removes the entry of a transfer that has ended and tells whether it was cancelled. A
    // cancel after this fails, so its caller knows the outcome will still be announced.
    bool Finish(DownloadId id);

    // Marks the download to be aborted at its next progress report. False when it is not
    // running (already ended, or never existed).
    bool Cancel(DownloadId id);
    bool IsCancelled(DownloadId id) const;
    bool IsRunning(DownloadId id) const;

    // Throttles progress posts per download: true (and the time recorded) for the first
    // report and for each report at least `interval` seconds of transfer time after the last
    // one that was let through.
    bool TakeProgressSlot(DownloadId id, double elapsed, double interval);

private:
    struct Entry {
        bool cancelled = false;
        bool reported = false;
        double lastReport = 0;
    };
    mutable std::mutex mutex_;
    std::unordered_map<DownloadId, Entry> entries_;
    DownloadId next_ = 1;
};

}  // namespace nimbus::service
