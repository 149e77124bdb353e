#pragma once
// The uninstall-feedback mode: the uninstaller runs
//   nimbus-ocr -unFreedback <failed> <garbled> <rarely used> <reason> <contact>
// and the program sends the user's reasons to its maker's service, waits until the transfer
// has ended and exits with code 0, without a window, a single-instance check or any other
// request.

#include "service/UninstallRequest.h"

namespace nimbus::app {

inline constexpr const char* kUninstallSwitch = "-unFreedback";

// The first argument is exactly the switch (case matters).
bool IsUninstallFeedbackMode(int argc, char** argv);

// A flag is read as a floating-point number and is set when it is not 0; text that is not a
// number reads as 0.
bool ReadFlag(const char* text);

// The arguments after the switch. Fewer than five are accepted: a missing flag is unset and a
// missing text is empty. Further arguments are ignored.
service::UninstallReasons ReadUninstallArguments(int argc, char** argv);

// Sends the report, waits for its done mark (checked every 200 ms) and returns 0, also when
// the transfer failed.
int RunUninstallFeedback(int argc, char** argv);

}  // namespace nimbus::app
