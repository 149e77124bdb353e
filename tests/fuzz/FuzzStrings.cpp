// The text conversions: any bytes convert in every direction without a fault, and path
// conversions give back exactly the bytes they were given.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/StringUtil.h"
#include "tests/fuzz/FuzzSupport.h"

using namespace nimbus;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string upToNul = bytes.substr(0, bytes.find('\0'));
    fuzz::Check(WideToPath(PathToWide(upToNul)).native() == upToNul, "path bytes round trip");

    const std::wstring wide = Utf8ToWide(bytes);
    fuzz::Check(Utf8ToWide(WideToUtf8(wide)) == wide, "decoded text round trips");
    const std::string gbk = WideToGbk(wide);
    if (!gbk.empty()) {
        fuzz::Check(GbkToWide(gbk) == wide, "GBK round trip");
    }
    GbkToWide(bytes);
    AnsiToWide(bytes);
    WideToAnsi(wide);
    Utf8ToAnsi(bytes);
    AnsiToUtf8(bytes);
    StrToInt(bytes);
    // Any 32-bit values as wide text, lone surrogates and values past U+10FFFF included.
    std::wstring raw;
    for (std::size_t i = 0; i + 3 < size; i += 4) {
        raw.push_back(static_cast<wchar_t>(data[i] | data[i + 1] << 8 | data[i + 2] << 16 |
                                           static_cast<std::uint32_t>(data[i + 3]) << 24));
    }
    WideToUtf8(raw);
    WideToGbk(raw);
    WideToAnsi(raw);
    WideToPath(raw);
    WStrToInt(raw);
    return 0;
}
