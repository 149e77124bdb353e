#pragma once
// .docx documents (Office Open XML WordprocessingML): one paragraph per line, East Asian
// text in a Chinese font.

#include <string>
#include <vector>

namespace nimbus::wordwright {

// The East Asian font of every run: SimSun under its Chinese name, which Word and WPS have
// and which fontconfig resolves to an installed Song face (Noto Serif CJK SC) on Linux.
inline constexpr const char* kEastAsianFont = "\xE5\xAE\x8B\xE4\xBD\x93";  // 宋体

// A complete new package holding the paragraphs (one empty paragraph when there are none).
bool NewDocx(const std::vector<std::u32string>& paragraphs, std::string& package, std::string& error);

// The package with the paragraphs added at the end of its main document, after everything
// already there and before the final section properties. Every other part is kept. False
// with a reason when `existing` is not a readable Word package.
bool AppendDocx(const std::string& existing, const std::vector<std::u32string>& paragraphs,
                std::string& package, std::string& error);

}  // namespace nimbus::wordwright
