#pragma once
// The drop-down menus: the main menu ("MenuWnd.xml") and the tray menu ("TrayMenuWnd.xml").
// Each closes with the number of the chosen entry, or 0 when it loses the focus.

#include <QPoint>

#include "app/XMLWnd.h"
#include "ui/shell/MenuActions.h"

namespace nimbus {

class CMenuTipWnd : public CXMLWnd {
public:
    CMenuTipWnd(QPoint anchor, MenuAlign align) : CXMLWnd(L"MenuWnd.xml"), anchor_(anchor), align_(align) {}

protected:
    void InitWindow() override;
    void Notify(const skin::Notification& notification) override;
    bool HandleWidgetEvent(QEvent* event) override;

private:
    QPoint anchor_;
    MenuAlign align_;
};

class CTrayMenuWnd : public CXMLWnd {
public:
    explicit CTrayMenuWnd(QPoint mouse) : CXMLWnd(L"TrayMenuWnd.xml"), mouse_(mouse) {}

protected:
    void InitWindow() override;
    void Notify(const skin::Notification& notification) override;
    bool HandleWidgetEvent(QEvent* event) override;

private:
    QPoint mouse_;
};

}  // namespace nimbus
