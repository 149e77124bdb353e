#pragma once
// What a job's progress and failures look like to the user, for the window and the console.

#include <optional>
#include <string>

#include "recognition/job/RecogCtrl.h"

namespace nimbus {

// "正在识别 (i/n)：name" (a PDF page: "正在识别 (i/n)：name(p/c)" with the name cut to 10
// characters), or nothing for a screenshot. At most 260 characters.
std::optional<std::wstring> ProgressText(const CRecogCtrl& ctrl, const ProgressInfo& progress);

// The list of failed items, "以下文件识别失败：\n" then one line per failure; empty when
// nothing failed. Not for identity cards.
std::wstring FailureList(const CRecogCtrl& ctrl);

// The message for an identity card job with these two codes (front, back); empty when both
// sides were recognised.
std::wstring IdCardMessage(std::int32_t front, std::int32_t back);

}  // namespace nimbus
