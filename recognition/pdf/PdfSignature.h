#pragma once
// Telling a PDF from a picture: by its first bytes, never by its name.

#include <filesystem>

namespace nimbus::recognition {

// The file opens and its first four bytes are "%PDF".
bool HasPdfSignature(const std::filesystem::path& path);

// A fresh MuPDF context opens the file as a PDF and HasPdfSignature holds. Everything is
// released again before returning.
bool CanOpenPdf(const std::filesystem::path& path);

}  // namespace nimbus::recognition
