#include "network/BodyBlock.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

namespace Http::detail {

namespace {

constexpr std::uint64_t kMaxBlock = UINT32_MAX;      // the body size is a 32-bit count
constexpr std::uint64_t kFirstGrowth = 64 * 1024;    // smallest block for a growing body
constexpr std::uint64_t kMinPrefault = 1024 * 1024;  // smallest pre-fault step
constexpr std::uint64_t kHugePage = 2 * 1024 * 1024;
constexpr std::uint64_t kTrimSlack = 64 * 1024;  // less spare room than this is kept

std::uintptr_t PageSize() {
    static const std::uintptr_t size = [] {
        const long page = sysconf(_SC_PAGESIZE);
        return page > 0 ? static_cast<std::uintptr_t>(page) : std::uintptr_t{4096};
    }();
    return size;
}

// Pre-faults the whole pages inside [begin, end) for writing, in one call. Kernels without
// MADV_POPULATE_WRITE (before 5.14) refuse it, and the pages then fault in as written.
void Prefault(char* begin, char* end, bool huge) {
    const std::uintptr_t page = PageSize();
    const std::uintptr_t first = (reinterpret_cast<std::uintptr_t>(begin) + page - 1) & ~(page - 1);
    const std::uintptr_t last = reinterpret_cast<std::uintptr_t>(end) & ~(page - 1);
    if (last <= first) {
        return;
    }
    void* start = reinterpret_cast<void*>(first);
    const std::size_t length = last - first;
#ifdef MADV_HUGEPAGE
    if (huge) {
        madvise(start, length, MADV_HUGEPAGE);  // a hint: refused where huge pages are off
    }
#endif
#ifdef MADV_POPULATE_WRITE
    madvise(start, length, MADV_POPULATE_WRITE);
#else
    (void)start;
#endif
}

bool Resize(Task& task, BodyBlock& block, std::uint64_t bytes) {
    char* resized = static_cast<char*>(std::realloc(task.MemoryAddr(), bytes));
    if (resized == nullptr) {
        return false;
    }
    if (resized != task.MemoryAddr()) {
        // A moved block keeps its pages (mremap) only when it was mapped on its own; a small
        // block is copied, and the copy's pages are fresh. Either way, re-check from here.
        block.prepared = std::min(block.prepared, std::uint64_t{task.Size()});
    }
    task.MemoryAddr(resized);
    block.capacity = bytes;
    block.prepared = std::min(block.prepared, bytes);
    return true;
}

}  // namespace

bool ReserveBody(Task& task, BodyBlock& block, std::uint64_t needed, bool exact) {
    if (needed > kMaxBlock) {
        return false;
    }
    if (exact) {
        if (needed != block.capacity && !Resize(task, block, needed)) {
            return false;
        }
        if (block.prepared < needed) {
            Prefault(task.MemoryAddr() + block.prepared, task.MemoryAddr() + needed, needed >= kHugePage);
            block.prepared = needed;
        }
        return true;
    }
    if (needed > block.capacity) {
        const std::uint64_t grown = std::min(kMaxBlock, std::max({needed, block.capacity * 2, kFirstGrowth}));
        if (!Resize(task, block, grown)) {
            return false;
        }
    }
    if (needed > block.prepared) {
        // Ahead of the writes by a step that grows with the body (1/32 of it), so the spare
        // memory stays a few per cent while the calls stay few.
        const std::uint64_t step = std::max(kMinPrefault, needed / 32);
        const std::uint64_t end = std::min(block.capacity, needed + step);
        // No huge-page advice here: it would give part of the mapping flags of its own, and
        // the kernel cannot move (mremap) a block whose mapping is split that way, so every
        // growth would copy the body.
        Prefault(task.MemoryAddr() + block.prepared, task.MemoryAddr() + end, false);
        block.prepared = end;
    }
    return true;
}

void TrimBody(Task& task, BodyBlock& block) {
    const std::uint64_t keep = std::uint64_t{task.Size()} + 1;
    if (task.MemoryAddr() != nullptr && block.capacity > keep + kTrimSlack) {
        Resize(task, block, keep);  // on failure the larger block simply stays
    }
}

}  // namespace Http::detail
