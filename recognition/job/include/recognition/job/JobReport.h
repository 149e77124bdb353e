#pragma once
// What a job's progress and failures look like to the user, for the window and the console.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "recognition/job/RecogCtrl.h"

namespace nimbus {

// "正在识别 (i/n)：name" (a PDF page: "正在识别 (i/n)：name(p/c)" with the name cut to 10
// characters), or nothing for a screenshot, whose page keeps its fixed text. At most 260
// characters.
std::optional<std::wstring> ProgressText(const CRecogCtrl& ctrl, const ProgressInfo& progress);

// The list of failed items, "以下文件识别失败：\n" then one line per failure; empty when
// nothing failed. A file that produced no item at all (a PDF that could not be opened) is
// listed too, as "name errorId:-1". Not for identity cards.
std::wstring FailureList(const CRecogCtrl& ctrl);

// The message for an identity card job from its codes (front, back); empty when both sides
// were recognised. A side without a code was never recognised.
std::wstring IdCardMessage(const std::vector<std::int32_t>& codes);

}  // namespace nimbus
