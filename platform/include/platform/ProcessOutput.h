#pragma once
// Runs a program and collects what it writes to its standard output, for asking system tools
// (dpkg-deb, dpkg) about files. No shell: every argument reaches the child unchanged.

#include <cstddef>
#include <string>
#include <vector>

namespace nimbus::platform {

struct ProcessOutput {
    int startError = 0;      // 0 when the child started, else its errno
    int exitCode = -1;       // the child's exit code, -1 when it did not exit normally
    std::string out;         // standard output, at most the bound given
    bool truncated = false;  // the child wrote more than the bound (the rest was read and dropped)
};

// Runs argv[0] (an absolute path) with the arguments and waits for it. Its standard input is
// /dev/null and its standard error is dropped.
ProcessOutput RunForOutput(const std::vector<std::string>& argv, std::size_t maxOutput = 64 * 1024);

}  // namespace nimbus::platform
