#include "ui/RecogErrorTipWnd.h"

namespace nimbus {

void RecogErrrorTipWnd::InitWindow() {
    CenterWindow();
}

void RecogErrrorTipWnd::SetText(const std::wstring& text) {
    skin::SetTextOf(FindControl(L"txtREdit"), text);
}

}  // namespace nimbus
