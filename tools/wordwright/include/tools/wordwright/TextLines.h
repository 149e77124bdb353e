#pragma once
// Turning the text handed to the tool into paragraphs.

#include <string>
#include <vector>

namespace nimbus::wordwright {

// Splits UTF-8 text at line ends ("\n", "\r\n" or "\r"); a final line end does not start
// another paragraph, so "a\nb\n" is two paragraphs and "" none. Bytes that are not UTF-8
// become U+FFFD (visible, never silently dropped); characters XML 1.0 forbids (control
// characters other than tab, U+FFFE, U+FFFF) are removed, since no document may hold them.
std::vector<std::u32string> SplitParagraphs(const std::string& utf8);

void AppendUtf8(std::string& out, char32_t c);

}  // namespace nimbus::wordwright
