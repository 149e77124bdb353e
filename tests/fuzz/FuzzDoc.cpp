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
    const std::string added = "新 line\ntwo\t{x}\n";
    fuzz::Check(after.size() >= added.size() && after.compare(after.size() - added.size(), added.size(), added) == 0,
                "the appended text comes back whole");
    return 0;
}
