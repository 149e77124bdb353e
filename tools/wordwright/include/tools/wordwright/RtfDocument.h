#pragma once
// .doc documents written as Rich Text. Word, WPS and LibreOffice recognise Rich Text by its
// content and open it as a Word document whatever the extension, and unlike the binary Word
// format it can be extended safely by a small tool. Every character goes out as a Unicode
// escape, so the text survives whatever code page a reader assumes; the default font is
// SimSun (宋体, GB2312 character set) so Chinese shows in a Chinese face.

#include <string>
#include <vector>

namespace nimbus::wordwright {

// A complete document holding the paragraphs (one empty paragraph when there are none).
std::string NewRtf(const std::vector<std::u32string>& paragraphs);

// The document with the paragraphs added at its end. False with a reason when `existing` is
// not a complete Rich Text document (for example a binary Word file, or a cut-off one).
bool AppendRtf(const std::string& existing, const std::vector<std::u32string>& paragraphs, std::string& out,
               std::string& error);

// The document's text as UTF-8, "\n" after every paragraph, "\t" for tabs; header groups
// (fonts, colours, styles, information, pictures) are left out. Enough to read back what
// NewRtf and AppendRtf write, and plain documents of other word processors.
bool ReadRtfText(const std::string& rtf, std::string& utf8, std::string& error);

}  // namespace nimbus::wordwright
