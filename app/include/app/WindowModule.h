#pragma once
// The windowed program lives in a module that the small front program nimbus-ocr
// (Launcher.cpp) loads after keeping the embedded engine's OpenMP to one thread: the OpenMP
// runtime reads OMP_THREAD_LIMIT only when it is loaded, and it comes with the module.

namespace nimbus::app {

// File name of the module, looked for beside the program and then among its helpers.
inline constexpr const char* kWindowModuleName = "nimbus-ocr-window.so";
// Name of its entry point, which takes the program's arguments and returns its exit status.
inline constexpr const char* kWindowEntryName = "NimbusWindowMain";
using WindowEntry = int (*)(int argc, char** argv);

}  // namespace nimbus::app
