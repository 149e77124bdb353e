#include "Prefaulter.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <system_error>

namespace Http::detail {

namespace {

constexpr std::uint64_t kStep = 2 * 1024 * 1024;  // one huge page per call
// Pre-faulting that keeps only a little ahead of the writes runs in many short bursts beside
// the sender and gains little; a body up to this size is pre-faulted as fast as the thread can.
constexpr std::uint64_t kMinAhead = 256 * 1024 * 1024;

// How far the pre-faulting may reach when `written` bytes have been written: ahead by as much
// again, and at least by kMinAhead, so that the memory committed for a body never exceeds
// twice what has arrived plus kMinAhead, however much was announced.
std::uint64_t Reach(std::uint64_t written) {
    return written + std::max(written, kMinAhead);
}

}  // namespace

std::uintptr_t PageSize() {
    static const std::uintptr_t size = [] {
        const long page = sysconf(_SC_PAGESIZE);
        return page > 0 ? static_cast<std::uintptr_t>(page) : std::uintptr_t{4096};
    }();
    return size;
}

void Prefault(char* begin, char* end) {
#ifdef MADV_POPULATE_WRITE
    const std::uintptr_t page = PageSize();
    const std::uintptr_t first = (reinterpret_cast<std::uintptr_t>(begin) + page - 1) & ~(page - 1);
    const std::uintptr_t last = reinterpret_cast<std::uintptr_t>(end) & ~(page - 1);
    if (last > first) {
        madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
    }
#else
    (void)begin;
    (void)end;
#endif
}

Prefaulter::~Prefaulter() {
    Stop();
}

void Prefaulter::Start(char* block, std::uint64_t bytes, std::uint64_t written) {
    Stop();
    written_ = written;
    stop_ = false;
    try {
        thread_ = std::thread(&Prefaulter::Run, this, block, bytes);
    } catch (const std::system_error&) {
        // No thread to spare: the receiving thread pre-faults as it goes.
    }
}

void Prefaulter::Advance(std::uint64_t written) {
    written_ = written;
    // Both sides use sequentially consistent order: either the thread sees the new count
    // before it sleeps, or this sees it asleep and wakes it.
    if (sleeping_) {
        std::lock_guard lock(mutex_);
        wake_.notify_one();
    }
}

void Prefaulter::Stop() {
    if (!thread_.joinable()) {
        return;
    }
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void Prefaulter::Run(char* block, std::uint64_t bytes) {
    std::uint64_t at = 0;
    while (at < bytes && !stop_) {
        if (at + kStep > Reach(written_)) {
            // Sleeps until there is room for a good many steps, not just the next one.
            std::unique_lock lock(mutex_);
            sleeping_ = true;
            wake_.wait(lock, [&] { return stop_ || at + kMinAhead / 2 <= Reach(written_); });
            sleeping_ = false;
            if (stop_) {
                return;
            }
        }
        // Pages the writes have already reached were faulted in by them.
        at = std::max(at, written_ / kStep * kStep);
        const std::uint64_t end = std::min(bytes, at + kStep);
        if (at < end) {
            Prefault(block + at, block + end);
        }
        at = end;
    }
}

}  // namespace Http::detail
