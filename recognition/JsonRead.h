#pragma once
// Reading replies without trusting their shape. jsoncpp throws when a value is converted to a
// type it does not hold; these helpers never do, and read absent or odd values as empty.

#include <cstdint>
#include <string>

#include <json/value.h>

namespace nimbus::ocr {

// The parsed object, or null for text that is not JSON or not an object.
Json::Value ParseReply(const std::string& text);

// The member, or null when the value is not an object or lacks it.
const Json::Value& Member(const Json::Value& value, const char* name);
// The element, or null when the value is not an array or is shorter.
const Json::Value& Element(const Json::Value& value, Json::ArrayIndex index);
// Array size; 0 for anything but an array.
Json::ArrayIndex ArraySize(const Json::Value& value);

// A string's text; "" for any other type.
std::string Text(const Json::Value& value);
// A string's text or a whole number in decimal; "" for any other type.
std::string TextOrNumber(const Json::Value& value);
// A whole number (strings read with StrToInt), clamped to 32 bits; 0 for any other type.
std::int32_t Integer(const Json::Value& value);

}  // namespace nimbus::ocr
