#pragma once
// The entries of the main menu and the tray menu, where a menu opens, and what the main
// window does for each chosen entry. The window supplies the actions; the choice of action
// lives here so that it can be checked without windows.

#include <QPoint>
#include <QRect>
#include <string>
#include <vector>

namespace nimbus {

struct MenuEntry {
    const wchar_t* control;  // "btn6"
    const wchar_t* text;     // "保存设置"
    int code;                // what the menu closes with
};

// The main menu's entries, top to bottom; "注销用户" only while someone is logged in.
std::vector<MenuEntry> MainMenuEntries(bool loggedIn);
std::vector<MenuEntry> TrayMenuEntries();

enum class MenuAlign { Left, Right };
// Where the main menu opens under a button (window and button rectangles in screen
// coordinates): left-aligned at the button's left edge, or right-aligned one pixel past its
// right edge; one pixel below it.
QPoint MenuAnchorUnder(const QRect& button, MenuAlign align);
// The menu's top-left corner for an anchor.
QPoint MenuTopLeft(QPoint anchor, MenuAlign align, int menuWidth);
// The tray menu's top-left corner: its bottom-left corner at the mouse position.
QPoint TrayMenuTopLeft(QPoint mouse, int menuHeight);

class ShellActions {
public:
    virtual ~ShellActions() = default;
    virtual void OpenSettings() = 0;
    virtual void OpenFeedback() = 0;
    virtual void OpenHomePage() = 0;
    virtual void CheckForUpgrade() = 0;  // asked for by the user
    virtual void ShowHistory() = 0;
    virtual void OpenChat() = 0;
    virtual void Logout() = 0;
    virtual void ShowMainWindow() = 0;
    virtual void Quit() = 0;
    // What the window state allows.
    virtual bool IsRecognizing() const = 0;
    virtual bool IsLoggedIn() const = 0;
};

void RunMainMenuChoice(int code, ShellActions& actions);
void RunTrayMenuChoice(int code, ShellActions& actions);

}  // namespace nimbus
