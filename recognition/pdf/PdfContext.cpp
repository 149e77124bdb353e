#include "recognition/pdf/PdfContext.h"

#include <string>

#include "recognition/pdf/SystemFonts.h"

namespace nimbus::recognition {

namespace {
void Quiet(void* /*user*/, const char* /*message*/) {}
}  // namespace

ContextHolder NewPdfContext() {
    ContextHolder context(fz_new_context(nullptr, nullptr, kPdfStoreLimit));
    fz_context* ctx = context.Get();
    if (ctx == nullptr) {
        return context;
    }
    fz_set_error_callback(ctx, Quiet, nullptr);
    fz_set_warning_callback(ctx, Quiet, nullptr);
    fz_try(ctx) {
        fz_register_document_handlers(ctx);
        fz_set_aa_level(ctx, 8);
        InstallSystemFontLoaders(ctx);
    }
    fz_catch(ctx) {
        return ContextHolder();
    }
    return context;
}

OpenOutcome OpenPdfFile(fz_context* ctx, const std::filesystem::path& path, DocumentHolder& document) {
    document.Reset();
    const std::string& bytes = path.native();
    if (bytes.empty() || bytes.find('\0') != std::string::npos) {
        return OpenOutcome::kBadPath;
    }
    fz_stream* stream = nullptr;
    fz_var(stream);
    fz_try(ctx) {
        stream = fz_open_file(ctx, bytes.c_str());
    }
    fz_catch(ctx) {
        return OpenOutcome::kCannotOpen;
    }
    if (stream == nullptr) {
        return OpenOutcome::kCannotOpen;
    }
    StreamHolder streamHolder(ctx, stream);
    fz_document* opened = nullptr;
    fz_var(opened);
    // The PDF handler is chosen explicitly: the job decides by the "%PDF" signature, not by
    // the name, so a PDF called "scan.jpg" must open as a PDF too.
    fz_try(ctx) {
        opened = fz_open_document_with_stream(ctx, "application/pdf", stream);
    }
    fz_catch(ctx) {
        return OpenOutcome::kCannotOpen;
    }
    if (opened == nullptr) {
        return OpenOutcome::kCannotOpen;
    }
    document = DocumentHolder(ctx, opened);
    return OpenOutcome::kOpened;
}

}  // namespace nimbus::recognition
