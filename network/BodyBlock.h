#pragma once
// Growing a transfer's body block (a malloc block, released with free by the task).
//
// Fresh memory costs a page fault per 4 KiB page the first time it is written, which for a
// large body costs more than receiving it. So the block is pre-faulted in large steps with
// one system call each (and backed by huge pages where the kernel offers them on request),
// and a block whose final length is unknown grows geometrically: glibc moves a large block
// with mremap, so growing never holds two copies of the body. Only the part about to be
// written is pre-faulted, so the memory in use stays close to the body's length.

#include <cstdint>

#include "NetWork/Http.h"
#include "Prefaulter.h"

namespace Http::detail {

struct BodyBlock {
    std::uint64_t capacity = 1;  // bytes allocated for the task's block
    std::uint64_t prepared = 0;  // bytes from the start already pre-faulted here
    // A large body of announced length is pre-faulted on a thread of its own instead.
    Prefaulter prefaulter;
};

// Sizes the task's block for a body whose length was announced, in one step, so that it never
// moves. Its pages are pre-faulted as the body arrives, not here: on a virtual machine the
// first write to fresh memory can cost more than receiving the data, and spread out, that cost
// overlaps with the sender's. A large body is pre-faulted on a thread of its own, ahead of
// the writes (Prefaulter); a smaller one by ReserveBody. Returns false when the block
// cannot be resized.
bool SizeBody(Task& task, BodyBlock& block, std::uint64_t length);

// Makes room for `needed` bytes in the task's block: grows it by at least doubling when it
// is too small, and pre-faults the pages about to be written. Returns false when the block
// cannot be resized; the old block then stays.
bool ReserveBody(Task& task, BodyBlock& block, std::uint64_t needed);

// After the transfer: stops the pre-faulting thread and gives back the room beyond the body
// (the block keeps one spare byte).
void TrimBody(Task& task, BodyBlock& block);

}  // namespace Http::detail
