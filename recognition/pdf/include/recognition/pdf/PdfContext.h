#pragma once
// MuPDF contexts and document opening shared by the signature check and PdfDocument.

#include <filesystem>

#include "recognition/pdf/MupdfHolders.h"

namespace nimbus::recognition {

// Resource store limit of every context: 4 MiB. The store keeps the fonts and small pictures
// a typeset document draws on page after page; MuPDF evicts the least recently used beyond
// the limit. The page loop empties it after a scanned page, whose picture no page needs again.
inline constexpr size_t kPdfStoreLimit = 4u << 20;

// A context with the document handlers registered, anti-aliasing level 8, the system font
// loaders installed and MuPDF's own warning and error printing silenced (failures reach the
// caller as results). Empty when no context could be made.
ContextHolder NewPdfContext();

enum class OpenOutcome { kOpened, kBadPath, kCannotOpen };

// Opens the file as a PDF, whatever its name says, by the path's bytes (UTF-8 on Linux).
OpenOutcome OpenPdfFile(fz_context* ctx, const std::filesystem::path& path, DocumentHolder& document);

}  // namespace nimbus::recognition
