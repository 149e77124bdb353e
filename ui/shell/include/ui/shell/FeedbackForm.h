#pragma once
// What the feedback window decides without a window: whether a feedback may be sent, which
// contact kind it names, and what the user is told about the service's answer.

#include <cstddef>
#include <string>

namespace nimbus {

// The feedback travels in the query of a GET request, where every character of Chinese text
// takes nine bytes; these bounds keep the request within what web servers accept. Longer
// texts are refused with a message, never cut.
inline constexpr std::size_t kMaxFeedbackChars = 800;
inline constexpr std::size_t kMaxContactChars = 100;

inline constexpr const wchar_t* kFeedbackEmpty = L"请输入你的反馈内容";
inline constexpr const wchar_t* kFeedbackTooLong = L"反馈内容不能超过800个字，请删减后再提交。";
inline constexpr const wchar_t* kContactTooLong = L"联系方式不能超过100个字符，请检查后重新输入。";
inline constexpr const wchar_t* kBadQQ = L"请输入正确的QQ号";
inline constexpr const wchar_t* kBadEmail = L"请输入正确的邮箱号";
inline constexpr const wchar_t* kBadPhone = L"请输入正确的电话号码";
inline constexpr const wchar_t* kFeedbackSent = L"提交成功";

struct FeedbackCheck {
    bool ok = false;
    std::wstring message;     // the refusal; "" when ok
    std::string contactKind;  // "qq", "email" or "phone" (by the kind's index)
};

// Index 0 QQ number, 1 e-mail address, anything else telephone number.
FeedbackCheck CheckFeedback(const std::wstring& text, const std::wstring& contact, int kindIndex);

// What the user is told about the service's reply to a sent feedback: kFeedbackSent for a
// readable reply with "success" true, else why it did not arrive. `readError` is the reply
// reader's error text ("" when the reply was read).
std::wstring FeedbackReplyText(bool readable, bool success, const std::string& readError);

}  // namespace nimbus
