#pragma once
// Shared by the fuzz targets: a private scratch folder for targets that need files, and a
// check that stops the run with a message when a property does not hold.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace nimbus::fuzz {

// A folder of this process under the temporary folder, made on first use.
inline const std::filesystem::path& Scratch() {
    static const std::filesystem::path folder = [] {
        std::string base = (std::filesystem::temp_directory_path() / "nimbus-fuzz-XXXXXX").string();
        if (mkdtemp(base.data()) == nullptr) {
            std::perror("mkdtemp");
            std::abort();
        }
        return std::filesystem::path(base);
    }();
    return folder;
}

inline void Check(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "property broken: %s\n", what);
        std::abort();
    }
}

}  // namespace nimbus::fuzz
