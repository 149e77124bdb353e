#include "ui/MessageWnd.h"

namespace nimbus {

void CMessageWnd::InitWindow() {
    ModifyStyle(skin::kStyleThickFrame | skin::kStyleMaximizeBox, 0);
    CenterWindow();
}

void CMessageWnd::Setup(const std::wstring& text, const std::wstring& title, int mode,
                        const wchar_t* leftText, const wchar_t* rightText) {
    if (skin::Control* titleLab = FindControl(L"titleLab")) {
        titleLab->SetText(title);
    }
    if (skin::Control* content = FindControl(L"contentlbl")) {
        content->SetText(text);
    }
    skin::Control* left = FindControl(L"leftbtn");
    skin::Control* right = FindControl(L"rightbtn");
    if (left && leftText) {
        left->SetText(leftText);
    }
    if (right && rightText) {
        right->SetText(rightText);
    }
    if (left) {
        left->SetVisible(mode != kMsgBoxRightOnly);
    }
    if (right) {
        right->SetVisible(mode != kMsgBoxLeftOnly);
    }
}

void CMessageWnd::Notify(const skin::Notification& notification) {
    if (notification.type == L"click" && notification.sender) {
        std::wstring name = notification.sender->GetName();
        if (name == L"leftbtn") {
            Close(kMsgBoxLeft);
            return;
        }
        if (name == L"rightbtn") {
            Close(kMsgBoxRight);
            return;
        }
        if (name == L"closebtn") {
            Close(kMsgBoxClosed);
            return;
        }
    }
    CXMLWnd::Notify(notification);
}

int ShowMessageBox(QWidget* owner, const std::wstring& text, const std::wstring& title, int mode,
                   const wchar_t* leftText, const wchar_t* rightText) {
    CMessageWnd box;
    if (!box.Create(owner, L"", skin::kStylePopupDialog, skin::kExToolWindow)) {
        return -1;
    }
    box.Setup(text, title, mode, leftText, rightText);
    return box.ShowModal();
}

int ShowMessageBox(skin::Window* owner, const std::wstring& text, const std::wstring& title, int mode,
                   const wchar_t* leftText, const wchar_t* rightText) {
    return ShowMessageBox(owner ? owner->Widget() : nullptr, text, title, mode, leftText, rightText);
}

}  // namespace nimbus
