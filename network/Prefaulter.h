#pragma once
// Pre-faulting memory before it is written: the first write to a fresh page costs a fault,
// and on a virtual machine the host may have to back the page first, which for a large body
// costs more than receiving it.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace Http::detail {

// Pre-faults the whole pages inside [begin, end) for writing, in one call. Kernels without
// MADV_POPULATE_WRITE (before 5.14) refuse it, and the pages then fault in as written.
void Prefault(char* begin, char* end);

// The system's page size.
std::uintptr_t PageSize();

// Pre-faults a large block of known size on a thread of its own, ahead of the writes, so that
// the faults are taken while the receiving thread copies and waits for the sender rather than
// in its way. It stays ahead of the writes by at most as much as has been written (at least
// 256 MiB), so a sender that announces far more than it sends cannot make it commit memory for
// all of that. The block must neither move nor be freed while it runs: Stop first.
class Prefaulter {
public:
    Prefaulter() = default;
    ~Prefaulter();
    Prefaulter(const Prefaulter&) = delete;
    Prefaulter& operator=(const Prefaulter&) = delete;

    // Starts on [block, block + bytes), of which `written` bytes are written already. Stops
    // a run in progress first. Without a thread (none could be started) nothing happens.
    void Start(char* block, std::uint64_t bytes, std::uint64_t written);
    // The writes have reached `written` bytes.
    void Advance(std::uint64_t written);
    // Ends the run and waits for the thread, which finishes at most the step it is in.
    void Stop();
    bool Running() const { return thread_.joinable(); }

private:
    void Run(char* block, std::uint64_t bytes);

    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::atomic<std::uint64_t> written_{0};
    std::atomic<bool> sleeping_{false};
    std::atomic<bool> stop_{false};
};

}  // namespace Http::detail
