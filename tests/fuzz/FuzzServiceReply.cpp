// The maker's service replies as the dispatcher reads them: any body is either refused with
// a message or read as an object whose members are taken without a throw.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include <NetWork/Http.h>

#include "platform/Json.h"
#include "service/HttpAction.h"
#include "tests/fuzz/FuzzSupport.h"

using namespace nimbus;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Http::Response response;
    char* block = static_cast<char*>(std::malloc(size + 1));
    if (size > 0) {
        std::memcpy(block, data, size);
    }
    std::free(response.MemoryAddr());
    response.MemoryAddr(block);
    response.Size(static_cast<std::uint32_t>(size));
    Json::Value reply;
    std::string error;
    if (!service::HttpAction::ReadReply(response, reply, error)) {
        fuzz::Check(!error.empty(), "a refused reply says why");
        return 0;
    }
    fuzz::Check(reply.isObject(), "a read reply is an object");
    JsonFieldIsTrue(reply, "success");
    const Json::Value& result = JsonMember(reply, "result");
    for (const char* name : {"appId", "apiKey", "secretkey", "uid", "username", "open_key", "phone", "url",
                             "version", "msg", "binding_phone"}) {
        JsonFieldText(result, name);
        JsonFieldText(reply, name);
        JsonFieldIsTrue(result, name);
    }
    return 0;
}
