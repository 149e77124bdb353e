#include "ui/MenuWnd.h"

#include <QEvent>
#include <QKeyEvent>
#include <QWidget>

#include "account/User.h"
#include "platform/skin/ControlText.h"

namespace nimbus {

namespace {

// "btn6" → 6.
int CodeOf(const std::wstring& name) {
    if (name.size() == 4 && name.rfind(L"btn", 0) == 0 && name[3] >= L'1' && name[3] <= L'9') {
        return name[3] - L'0';
    }
    return -1;
}

// A menu closes when the user turns elsewhere, and on Escape.
bool ClosesMenu(QEvent* event) {
    if (event->type() == QEvent::WindowDeactivate) {
        return true;
    }
    return event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape;
}

void NameEntries(QWidget* root) {
    for (QWidget* child : root->findChildren<QWidget*>()) {
        if (child->accessibleName().isEmpty()) {
            child->setAccessibleName(QString::fromStdWString(skin::TextOf(child)));
        }
    }
}

}  // namespace

void MenuWindow::Notify(const skin::Notification& notification) {
    if (notification.type == L"click" && notification.sender) {
        const int code = CodeOf(skin::NameOf(notification.sender));
        if (code > 0) {
            Close(code);
            return;
        }
    }
    CXMLWnd::Notify(notification);
}

bool MenuWindow::HandleWidgetEvent(QEvent* event) {
    if (ClosesMenu(event)) {
        Close(0);
    }
    return false;
}

void CMenuTipWnd::InitWindow() {
    ModifyStyle(skin::kStyleThickFrame | skin::kStyleMaximizeBox, 0);
    int height = Widget()->height();
    if (User::GetInstance()->NeedsLogin()) {
        if (QWidget* logout = FindControl(L"btn5")) {
            height -= logout->sizeHint().height() > 0 ? 32 : 0;
            logout->setVisible(false);
        }
    }
    const QPoint topLeft = MenuTopLeft(anchor_, align_, Widget()->width());
    Widget()->setGeometry(QRect(topLeft, QSize(Widget()->width(), height)));
    Widget()->setFixedHeight(height);
    NameEntries(Widget());
}

void CTrayMenuWnd::InitWindow() {
    ModifyStyle(skin::kStyleThickFrame | skin::kStyleMaximizeBox, 0);
    Widget()->move(TrayMenuTopLeft(mouse_, Widget()->height()));
    NameEntries(Widget());
}

}  // namespace nimbus
