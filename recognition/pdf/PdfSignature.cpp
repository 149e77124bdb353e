#include "recognition/pdf/PdfSignature.h"

#include <array>
#include <cstring>
#include <fstream>

#include "recognition/pdf/PdfContext.h"

namespace nimbus::recognition {

bool HasPdfSignature(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    std::array<char, 4> head{};
    in.read(head.data(), head.size());
    return in.gcount() == 4 && std::memcmp(head.data(), "%PDF", 4) == 0;
}

bool CanOpenPdf(const std::filesystem::path& path) {
    if (!HasPdfSignature(path)) {
        return false;
    }
    ContextHolder context = NewPdfContext();
    if (!context) {
        return false;
    }
    DocumentHolder document;
    return OpenPdfFile(context.Get(), path, document) == OpenOutcome::kOpened;
}

}  // namespace nimbus::recognition
