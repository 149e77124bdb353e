#include "app/UninstallFeedback.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <thread>

#include "platform/StringUtil.h"
#include "service/HttpAction.h"

namespace nimbus::app {

bool IsUninstallFeedbackMode(int argc, char** argv) {
    return argc > 1 && argv[1] != nullptr && std::strcmp(argv[1], kUninstallSwitch) == 0;
}

bool ReadFlag(const char* text) {
    return text != nullptr && std::strtod(text, nullptr) != 0;
}

service::UninstallReasons ReadUninstallArguments(int argc, char** argv) {
    // argv[0] is the program, argv[1] the switch; never read past argc.
    auto argument = [&](int index) -> const char* { return index < argc ? argv[index] : nullptr; };
    service::UninstallReasons reasons;
    reasons.convFail = ReadFlag(argument(2));
    reasons.messyCode = ReadFlag(argument(3));
    reasons.notOftenUsed = ReadFlag(argument(4));
    if (const char* reason = argument(5)) {
        reasons.reason = AnsiToWide(reason);
    }
    if (const char* contact = argument(6)) {
        reasons.contact = AnsiToWide(contact);
    }
    return reasons;
}

int RunUninstallFeedback(int argc, char** argv) {
    try {
        service::SendUninstallFeedback(ReadUninstallArguments(argc, argv));
        // The router's thread sets the mark when the transfer has ended, however it ended;
        // there is no time limit beyond the transfer's own.
        while (!service::UninstallFeedbackDone()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "nimbus-ocr: uninstall feedback not sent: %s\n", error.what());
    }
    return 0;
}

}  // namespace nimbus::app
