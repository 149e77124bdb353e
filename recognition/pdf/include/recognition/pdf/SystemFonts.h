#pragma once
// Answers MuPDF's requests for fonts that a PDF names but does not embed from the fonts
// installed on the system (fontconfig). Without this, a PDF whose Chinese text uses an
// unembedded "SimSun" would render as blank space, since the MuPDF library we link carries
// no CJK font of its own.

#include <mupdf/fitz.h>

namespace nimbus::recognition {

// Installs the loaders on the context. Must run inside the caller's MuPDF error guard.
void InstallSystemFontLoaders(fz_context* ctx);

}  // namespace nimbus::recognition
