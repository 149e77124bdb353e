#pragma once
// The texts the main window shows for a running and a finished recognition job.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "recognition/job/RecogCtrl.h"

namespace nimbus {

inline constexpr const wchar_t* kRecognizingText = L"正在识别...";
inline constexpr const wchar_t* kScreenshotRecognizingText = L"已截图成功，正在识别...";

// The progress line for the recognising page; none in screenshot mode, whose page keeps its
// fixed text. At most 260 characters.
std::optional<std::wstring> ProgressText(const CRecogCtrl& ctrl, const ProgressInfo& progress);

// What an identity card job tells the user from its two codes (front, back); "" when both
// sides were recognised cleanly.
std::wstring IdCardMessage(const std::vector<std::int32_t>& codes);

// The list of items of a finished job that failed, for the error tip; "" when none failed.
// A file that produced no item at all (a PDF that could not be opened) is listed too.
std::wstring FailureList(const CRecogCtrl& ctrl);

}  // namespace nimbus
