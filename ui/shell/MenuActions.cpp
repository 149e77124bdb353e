#include "ui/shell/MenuActions.h"

namespace nimbus {

std::vector<MenuEntry> MainMenuEntries(bool loggedIn) {
    std::vector<MenuEntry> entries = {
        {L"btn6", L"保存设置", 6}, {L"btn2", L"问题反馈", 2}, {L"btn3", L"关于我们", 3},
        {L"btn4", L"更新软件", 4}, {L"btn7", L"历史记录", 7}, {L"btn8", L"人工客服", 8},
    };
    if (loggedIn) {
        entries.push_back({L"btn5", L"注销用户", 5});
    }
    return entries;
}

std::vector<MenuEntry> TrayMenuEntries() {
    return {{L"btn1", L"问题反馈", 1},
            {L"btn2", L"关于我们", 2},
            {L"btn3", L"更新软件", 3},
            {L"btn4", L"退出程序", 4}};
}

QPoint MenuAnchorUnder(const QRect& button, MenuAlign align) {
    // QRect's right() is the last pixel inside; the button's right edge is one further.
    const int x = align == MenuAlign::Left ? button.left() : button.left() + button.width() + 1;
    return {x, button.top() + button.height() + 1};
}

QPoint MenuTopLeft(QPoint anchor, MenuAlign align, int menuWidth) {
    return {align == MenuAlign::Left ? anchor.x() : anchor.x() - menuWidth, anchor.y()};
}

QPoint TrayMenuTopLeft(QPoint mouse, int menuHeight) {
    return {mouse.x(), mouse.y() - menuHeight};
}

void RunMainMenuChoice(int code, ShellActions& actions) {
    switch (code) {
        case 6:
            actions.OpenSettings();
            break;
        case 2:
            actions.OpenFeedback();
            break;
        case 3:
            actions.OpenHomePage();
            break;
        case 4:
            actions.CheckForUpgrade();
            break;
        case 7:
            if (!actions.IsRecognizing()) {
                actions.ShowHistory();
            }
            break;
        case 8:
            actions.OpenChat();
            break;
        case 5:
            if (actions.IsLoggedIn()) {
                actions.Logout();
            }
            break;
        default:
            break;
    }
}

void RunTrayMenuChoice(int code, ShellActions& actions) {
    switch (code) {
        case 1:
            actions.ShowMainWindow();
            actions.OpenFeedback();
            break;
        case 2:
            actions.OpenHomePage();
            break;
        case 3:
            actions.CheckForUpgrade();
            break;
        case 4:
            actions.Quit();
            break;
        default:
            break;
    }
}

}  // namespace nimbus
