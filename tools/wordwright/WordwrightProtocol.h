#pragma once
// PLACEHOLDER until the wordwright branch merges.
#include <cstddef>
namespace nimbus::wordwright {
inline constexpr const char* kNewCommand = "-new";
inline constexpr const char* kAppendCommand = "-naddtxt";
inline constexpr const char* kTextFileOption = "--text-file";
inline constexpr std::size_t kMaxArgumentBytes = 100 * 1024;
}  // namespace nimbus::wordwright
