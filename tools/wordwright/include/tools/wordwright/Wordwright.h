#pragma once
// The wordwright command: parses the arguments, reads the text, builds the document and
// replaces the file. Kept apart from main() so the whole run can be driven from tests.

#include <iosfwd>
#include <string>
#include <vector>

namespace nimbus::wordwright {

// `args` are the arguments after the program name. Returns the exit status of
// WordwrightProtocol.h; messages go to `err`, help to `out`, text may come from `in`.
int Run(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err);

}  // namespace nimbus::wordwright
