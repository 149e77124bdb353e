#pragma once
// Usage reports to the maker's service: fire and forget, replies ignored, failures silent.
// The user id is the stored one at the moment the report is built.

#include <string>

namespace nimbus::service {

// System/OpenStatistics: once per normal start, right after the configuration request.
void SendOpenStatistics();
// System/LoginStatistics: after a good user-info reply that asks for it.
void SendLoginStatistics();
// System/ConvertStatistics with the recognition kind's statistics name ("ImageOcr", ...;
// empty for kinds without one).
void SendConvertStatistics(const std::string& cnvType);

}  // namespace nimbus::service
