#pragma once
// The account picture cut to a circle.

#include <filesystem>

namespace nimbus {

// Takes the centred square of the source picture, fills the circle inside it (smoothed edge,
// transparent corners) and saves it as PNG. False when the source cannot be read or the
// target cannot be written.
bool MakeRoundAvatar(const std::filesystem::path& source, const std::filesystem::path& target);

}  // namespace nimbus
