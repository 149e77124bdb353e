#pragma once
// The recognition job of nimbus-ocr-cli lives in a module that the small front program
// (Launcher.cpp) loads only when there is work to do, so that --help does not pay for
// loading Qt, MuPDF, libcurl and the embedded engine.

namespace nimbus::cli {

// File name of the module, looked for beside the program and then in ../lib/nimbus-ocr/.
inline constexpr const char* kJobModuleName = "nimbus-ocr-cli-job.so";
// Name of its entry point, which takes the program's arguments and returns its exit status.
inline constexpr const char* kJobEntryName = "NimbusCliMain";
using JobEntry = int (*)(int argc, char** argv);

}  // namespace nimbus::cli
