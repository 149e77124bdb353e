// wordwright's .docx reader: any package is extended or refused with a reason, and an
// extended one is again a package it can extend.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/fuzz/FuzzSupport.h"
#include "tools/wordwright/DocxDocument.h"
#include "tools/wordwright/ZipPackage.h"

using namespace nimbus;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::vector<wordwright::ZipEntry> entries;
    std::string error;
    wordwright::ReadZip(bytes, entries, error);
    std::string extended;
    if (!wordwright::AppendDocx(bytes, {U"新 line"}, extended, error)) {
        fuzz::Check(!error.empty(), "a refusal says why");
        return 0;
    }
    std::string again;
    fuzz::Check(wordwright::AppendDocx(extended, {U"more"}, again, error),
                "an extended package extends again");
    return 0;
}
