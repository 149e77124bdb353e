#pragma once
// Telling a PDF from a picture: by its first bytes, never by its name.

#include <filesystem>

#include "platform/FileUtil.h"

namespace nimbus::recognition {

using nimbus::HasPdfSignature;

// A fresh MuPDF context opens the file as a PDF and HasPdfSignature holds. Everything is
// released again before returning.
bool CanOpenPdf(const std::filesystem::path& path);

}  // namespace nimbus::recognition
