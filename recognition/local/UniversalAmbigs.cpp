#include "recognition/local/UniversalAmbigs.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

// tesseract::UnicharAmbigs::LoadUniversal(const UNICHARSET& encoder_set, UNICHARSET* unicharset)
// as the library exports it.
#define NIMBUS_LOAD_UNIVERSAL_SYMBOL "_ZN9tesseract13UnicharAmbigs13LoadUniversalERKNS_10UNICHARSETEPS1_"

namespace nimbus {
namespace {

thread_local int skipDepth = 0;
std::atomic<int> skippedCount{0};

// The member function as the C++ ABI calls it: the object first, then the arguments.
using LoadUniversalFunction = void (*)(void* ambigs, const void* encoderSet, void* unicharset);

// The library's own definition: the next one after ours in the search order.
LoadUniversalFunction LibraryLoadUniversal() {
    static const auto function =
        reinterpret_cast<LoadUniversalFunction>(dlsym(RTLD_NEXT, NIMBUS_LOAD_UNIVERSAL_SYMBOL));
    return function;
}

}  // namespace

UniversalAmbigsSkipped::UniversalAmbigsSkipped() {
    ++skipDepth;
}

UniversalAmbigsSkipped::~UniversalAmbigsSkipped() {
    --skipDepth;
}

int UniversalAmbigsSkipped::SkippedCount() {
    return skippedCount.load();
}

}  // namespace nimbus

// Takes the library's symbol, so that the library's own call lands here.
extern "C" __attribute__((visibility("default"))) void NimbusLoadUniversalAmbigs(
    void* ambigs, const void* encoderSet, void* unicharset) __asm__(NIMBUS_LOAD_UNIVERSAL_SYMBOL);

void NimbusLoadUniversalAmbigs(void* ambigs, const void* encoderSet, void* unicharset) {
    if (nimbus::skipDepth > 0) {
        ++nimbus::skippedCount;
        return;
    }
    const auto library = nimbus::LibraryLoadUniversal();
    if (library == nullptr) {
        // Only the library calls this symbol, so its definition is loaded; not finding it
        // would mean the loader's search order is not what this file relies on, and going on
        // would leave the older engine without its table.
        std::fputs("nimbus: Tesseract's UnicharAmbigs::LoadUniversal cannot be found\n", stderr);
        std::abort();
    }
    library(ambigs, encoderSet, unicharset);
}
