#pragma once
// Which of the engine's text lines a line of the (possibly corrected) page text is.

#include <string>
#include <vector>

namespace nimbus {

// The index into `lines` of the text block `block` (0-based) of `text`, or -1. A block
// matches a line with the same text (white space ignored), the n-th equal block the n-th
// equal line; a block the user changed falls back to its place among the non-empty blocks,
// as long as the text still has as many non-empty blocks as there are lines.
int LineOfBlock(const std::wstring& text, int block, const std::vector<std::wstring>& lines);

}  // namespace nimbus
