#pragma once
// Reading members of service replies without trusting their types: jsoncpp throws when a
// value of one type is read as another, and the replies come from outside.

#include <string>

#include <json/value.h>

namespace nimbus::service {

// The member, or a null value when `object` is not an object or lacks it.
const Json::Value& Field(const Json::Value& object, const char* name);

// True for a member that is boolean true or a non-zero number.
bool FieldIsTrue(const Json::Value& object, const char* name);

// The member as text: strings as they are, numbers in decimal, booleans as "true"/"false",
// "" for null, objects, arrays and missing members.
std::string FieldText(const Json::Value& object, const char* name);

}  // namespace nimbus::service
