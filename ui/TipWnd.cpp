#include "ui/TipWnd.h"

#include "platform/skin/Buttons.h"

namespace nimbus {

void CTipWnd::InitWindow() {
    ModifyStyle(skin::kStyleThickFrame | skin::kStyleMaximizeBox, 0);
    CenterWindow();
    skin::Control* btn1 = FindControl(L"btn1");
    skin::Control* btn2 = FindControl(L"btn2");
    if (btn1) {
        btn1->SetVisible(withCancel_);
    }
    if (btn2) {
        btn2->SetText(withCancel_ ? L"继续" : L"关闭");
    }
}

void CTipWnd::SetTipText(const std::wstring& text) {
    if (skin::Control* tip = FindControl(L"tipLab")) {
        tip->SetText(text);
    }
}

void CTipWnd::ShowOption() {
    if (auto* option = FindControlAs<skin::Option>(L"seleOpt")) {
        option->Selected(false, false);
        option->SetVisible(true);
    }
}

bool CTipWnd::IsOptionSelected() const {
    auto* option = FindControlAs<skin::Option>(L"seleOpt");
    return option && option->IsSelected();
}

void CTipWnd::Notify(const skin::Notification& notification) {
    if (notification.type == L"click" && notification.sender) {
        std::wstring name = notification.sender->GetName();
        if (name == L"btn1") {
            Close(1);
            return;
        }
        if (name == L"btn2") {
            Close(2);
            return;
        }
        if (name == L"closebtn") {
            Close(0);
            return;
        }
    }
    CXMLWnd::Notify(notification);
}

int ShowTip(QWidget* owner, const std::wstring& text, bool withCancel, bool* optionSelected) {
    CTipWnd tip(withCancel);
    if (!tip.Create(owner, L"", skin::kStyleOverlappedWindow | skin::kStyleVisible, skin::kExWindowEdge)) {
        return -1;
    }
    tip.SetTipText(text);
    tip.ShowOption();
    int code = tip.ShowModal();
    if (optionSelected) {
        *optionSelected = tip.IsOptionSelected();
    }
    return code;
}

}  // namespace nimbus
