#pragma once
// The page loop of a recognition job: every page of a PDF becomes "1.jpg", "2.jpg", … in the
// job's work folder, and each is handed to the job as soon as it is written. One page's
// pixels are held at a time.
//
// Paths are byte paths (UTF-8 on Linux). Build them from a wide string with WideToUtf8, never
// with std::filesystem::path(std::wstring): that conversion follows the C++ global locale and
// throws for any non-ASCII name in the "C" locale.

#include <filesystem>
#include <functional>

namespace nimbus::recognition {

// (JPEG path, file index, page number from 1, page count)
using PdfPageAction = std::function<void(const std::filesystem::path&, int, int, int)>;
// (file index, page number from 1, page count), given before each page is rendered.
using PdfProgressNotice = std::function<void(int, int, int)>;

// Returns 1 when at least one page reached the page action, else 0. A file that is not a
// PDF by its signature, cannot be opened, needs a password or has no pages yields 0 with no
// notice. A page that fails to load, render or save ends the loop; the pages before it stay.
// The work folder must exist. The callbacks should not throw; if one does, the loop ends.
int ProcessPdf(const std::filesystem::path& path, int fileIndex, const std::filesystem::path& workFolder,
               const PdfPageAction& pageAction, const PdfProgressNotice& progressNotice);

}  // namespace nimbus::recognition
