#pragma once
// The desktop notification after a capture started from a shortcut: how many characters went
// to the clipboard, and the first line of the text.

#include <QString>
#include <string>

namespace nimbus::capture {

struct Notice {
    QString summary;
    QString body;
};

// "已复制12个字符到剪切板" with the first non-empty line (shortened to 80 characters) as the body;
// "未识别到文字" when the text is empty or only white space.
Notice CopiedTextNotice(const std::wstring& text);

// Shows the notice through org.freedesktop.Notifications on the session bus, without waiting
// for an answer. False when no notification service is there.
bool SendDesktopNotice(const Notice& notice);

}  // namespace nimbus::capture
