// PDF opening: any file is opened or refused, and the first page of an opened one is laid
// out and rendered without a fault.

#include <cstddef>
#include <cstdint>
#include <fstream>

#include "recognition/pdf/PdfDocument.h"
#include "tests/fuzz/FuzzSupport.h"

using namespace nimbus;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto file = fuzz::Scratch() / "document.pdf";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    static recognition::PdfDocument document;
    if (document.Open(file) != recognition::PdfDocument::kOpened) {
        return 0;
    }
    if (document.PageCount() > 0 && document.Renderer().LoadPage(0.5f, 0.5f, 0, 0)) {
        document.Renderer().RenderPage();
    }
    document.Close();
    return 0;
}
