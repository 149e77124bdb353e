#include "BodyBlock.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>

namespace Http::detail {

namespace {

constexpr std::uint64_t kMaxBlock = UINT32_MAX;      // the body size is a 32-bit count
constexpr std::uint64_t kFirstGrowth = 64 * 1024;    // smallest block for a growing body
constexpr std::uint64_t kMinPrefault = 1024 * 1024;  // smallest pre-fault step
constexpr std::uint64_t kHugePage = 2 * 1024 * 1024;
constexpr std::uint64_t kTrimSlack = 64 * 1024;  // less spare room than this is kept
// An announced body at least this large is pre-faulted on a thread of its own.
constexpr std::uint64_t kOwnThreadMin = 16 * 1024 * 1024;

// Asks for huge pages for the whole block, rounded out to whole pages. A large block is a
// mapping of its own (with the allocator's header in its first page), and advice on only
// part of it would split the mapping, which the kernel then can no longer move (mremap) when
// the block grows: every growth would copy the body. Huge pages matter twice: a 2 MiB page
// is one fault instead of 512, and copying into 4 KiB pages misses the TLB at every page,
// which costs most under virtualisation.
void AdviseHugePages(char* block, std::uint64_t bytes) {
#ifdef MADV_HUGEPAGE
    if (bytes < kHugePage) {
        return;
    }
    const std::uintptr_t page = PageSize();
    const std::uintptr_t first = reinterpret_cast<std::uintptr_t>(block) & ~(page - 1);
    const std::uintptr_t last = (reinterpret_cast<std::uintptr_t>(block) + bytes + page - 1) & ~(page - 1);
    madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);  // refused where huge pages are off
#else
    (void)block;
    (void)bytes;
#endif
}

bool Resize(Task& task, BodyBlock& block, std::uint64_t bytes) {
    block.prefaulter.Stop();  // the block may move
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
    AdviseHugePages(resized, bytes);
    block.prepared = std::min(block.prepared, bytes);
    return true;
}

}  // namespace

bool SizeBody(Task& task, BodyBlock& block, std::uint64_t length) {
    if (length > kMaxBlock) {
        return false;
    }
    if (length != block.capacity && !Resize(task, block, length)) {
        return false;
    }
    if (length >= kOwnThreadMin && !block.prefaulter.Running()) {
        block.prefaulter.Start(task.MemoryAddr(), length, task.Size());
    }
    return true;
}

bool ReserveBody(Task& task, BodyBlock& block, std::uint64_t needed) {
    if (needed > kMaxBlock) {
        return false;
    }
    if (needed > block.capacity) {
        const std::uint64_t grown = std::min(kMaxBlock, std::max({needed, block.capacity * 2, kFirstGrowth}));
        if (!Resize(task, block, grown)) {
            return false;
        }
    }
    if (block.prefaulter.Running()) {
        block.prefaulter.Advance(needed);
    } else if (needed > block.prepared) {
        // Ahead of the writes by a step that grows with the body (1/32 of it), so the spare
        // memory stays a few per cent while the calls stay few.
        const std::uint64_t step = std::max(kMinPrefault, needed / 32);
        const std::uint64_t end = std::min(block.capacity, needed + step);
        Prefault(task.MemoryAddr() + block.prepared, task.MemoryAddr() + end);
        block.prepared = end;
    }
    return true;
}

void TrimBody(Task& task, BodyBlock& block) {
    block.prefaulter.Stop();
    const std::uint64_t keep = std::uint64_t{task.Size()} + 1;
    if (task.MemoryAddr() != nullptr && block.capacity > keep + kTrimSlack) {
        Resize(task, block, keep);  // on failure the larger block simply stays
    }
}

}  // namespace Http::detail
