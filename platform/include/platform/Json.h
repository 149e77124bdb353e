#pragma once
// The one way this program reads JSON from outside (service replies, OCR replies, the stored
// account record). Parsing never throws and refuses text past a size and nesting limit; the
// getters never throw either: jsoncpp throws when a value is read as a type it does not hold,
// so they give a default ("", 0, false, null) for absent members and values of another type.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <json/value.h>

namespace nimbus {

struct JsonLimits {
    std::size_t maxBytes = 16 * 1024 * 1024;
    int maxDepth = 64;  // arrays and objects inside each other
};

// The parsed object, or null for text that is not exactly one JSON object (strict: no
// duplicate keys, nothing but white space after it) within the limits.
Json::Value ParseJsonObject(std::string_view text, const JsonLimits& limits = {});

// The member, or null when the value is not an object or lacks it.
const Json::Value& JsonMember(const Json::Value& value, std::string_view name);
// The element, or null when the value is not an array or is shorter.
const Json::Value& JsonElement(const Json::Value& value, Json::ArrayIndex index);
// Array size; 0 for anything but an array.
Json::ArrayIndex JsonArraySize(const Json::Value& value);

// A string's text; "" for any other type.
std::string JsonString(const Json::Value& value);
// A string's text or a whole number in decimal; "" for any other type.
std::string JsonStringOrWhole(const Json::Value& value);
// Strings as they are, numbers in decimal, booleans as "true"/"false"; "" for null, objects
// and arrays.
std::string JsonText(const Json::Value& value);
// A whole number (strings read with StrToInt), clamped to 32 bits; 0 for any other type.
std::int32_t JsonInt32(const Json::Value& value);
// True for boolean true or a non-zero number.
bool JsonIsTrue(const Json::Value& value);

// Members of an object, read as above.
inline std::string JsonFieldText(const Json::Value& object, std::string_view name) {
    return JsonText(JsonMember(object, name));
}
inline bool JsonFieldIsTrue(const Json::Value& object, std::string_view name) {
    return JsonIsTrue(JsonMember(object, name));
}

}  // namespace nimbus
