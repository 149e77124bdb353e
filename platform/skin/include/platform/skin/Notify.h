#pragma once
// Notifications: what the stock widgets of a skin window report to the window's Notify, as
// (type, sender). Qt signals of the widgets are turned into these by the Builder.

#include <cstdint>
#include <string>

class QWidget;

namespace nimbus::skin {

// What a control reports: "click", "selectchanged", "dbclick", "itemclick", "textchanged",
// "itemselect", "return", "timer" (the toolkit's own), or any type a window sends itself with
// SendNotify.
struct Notification {
    std::wstring type;
    QWidget* sender = nullptr;
    std::uintptr_t wParam = 0;
    std::intptr_t lParam = 0;
};

// Where notifications go: the window hosting the control.
class NotifySink {
public:
    virtual void SendNotify(const Notification& notification) = 0;

protected:
    ~NotifySink() = default;
};

// Sends a notification from `sender` to the window it lives in (nothing when detached).
void NotifyFrom(QWidget* sender, const std::wstring& type, std::uintptr_t wParam = 0,
                std::intptr_t lParam = 0);

}  // namespace nimbus::skin
