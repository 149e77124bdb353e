#pragma once
// The names of each recognition type: the one sent with usage statistics and the one that
// starts time-stamped output file names.

#include <cstdint>
#include <string>

namespace nimbus {

std::string StatisticsNameOf(std::int32_t type);
std::wstring DisplayNameOf(std::int32_t type);

}  // namespace nimbus
