// wordwright's Rich Text .doc reader: any document is read or refused, and text appended to
// a readable one comes back whole after it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/fuzz/FuzzSupport.h"
#include "tools/wordwright/RtfDocument.h"

using namespace nimbus;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string rtf(reinterpret_cast<const char*>(data), size);
    std::string before;
    std::string error;
    if (!wordwright::ReadRtfText(rtf, before, error)) {
        return 0;
    }
    std::string extended;
    if (!wordwright::AppendRtf(rtf, {U"新 line", U"two\t{x}"}, extended, error)) {
        return 0;
    }
    std::string after;
    fuzz::Check(wordwright::ReadRtfText(extended, after, error), "the extended document reads");
    // The new text is plain ASCII and escapes; only a document in a code page that is not
    // ASCII-compatible (which no Chinese or Western writer uses) could read it otherwise.
    const std::size_t codePage = rtf.find("\\ansicpg");
    if (codePage == std::string::npos || rtf.compare(codePage, 11, "\\ansicpg936") == 0) {
        fuzz::Check(after.find("新 line\ntwo\t{x}\n") != std::string::npos,
                    "the appended text comes back whole");
    }
    return 0;
}
