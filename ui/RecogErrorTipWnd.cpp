#include "ui/RecogErrorTipWnd.h"

namespace nimbus {

void RecogErrrorTipWnd::InitWindow() {
    CenterWindow();
}

void RecogErrrorTipWnd::SetText(const std::wstring& text) {
    if (skin::Control* box = FindControl(L"txtREdit")) {
        box->SetText(text);
    }
}

}  // namespace nimbus
