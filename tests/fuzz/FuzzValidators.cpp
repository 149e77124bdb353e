// The validators and their pattern matcher: any text against the built-in patterns, and any
// pattern against any text, end without a fault, a throw or an overflow.

#include <cstddef>
#include <cstdint>
#include <string>

#include "account/Validators.h"

using namespace nimbus;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    IsMobileNumber(input);
    IsLandlineNumber(input);
    IsQQNumber(input);
    IsEmailAddress(input);
    const std::size_t split = input.find('\n');
    if (split != std::string::npos) {
        MatchRegex(input.substr(split + 1), input.substr(0, split));
    }
    return 0;
}
