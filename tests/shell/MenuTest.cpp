// The menus' entries, where they open, and what each choice does.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ui/shell/MenuActions.h"

namespace nimbus::test {
namespace {

class Recorder : public ShellActions {
public:
    void OpenSettings() override { done.push_back("settings"); }
    void OpenFeedback() override { done.push_back("feedback"); }
    void OpenHomePage() override { done.push_back("home"); }
    void CheckForUpgrade() override { done.push_back("upgrade"); }
    void ShowHistory() override { done.push_back("history"); }
    void OpenChat() override { done.push_back("chat"); }
    void Logout() override { done.push_back("logout"); }
    void ShowMainWindow() override { done.push_back("show"); }
    void Quit() override { done.push_back("quit"); }
    bool IsRecognizing() const override { return recognizing; }
    bool IsLoggedIn() const override { return loggedIn; }

    std::vector<std::string> done;
    bool recognizing = false;
    bool loggedIn = true;
};

TEST(Menus, EntriesDependOnLogin) {
    auto texts = [](const std::vector<MenuEntry>& entries) {
        std::wstring all;
        for (const MenuEntry& e : entries) {
            all += std::wstring(e.control) + L"=" + e.text + L"→" + std::to_wstring(e.code) + L";";
        }
        return all;
    };
    EXPECT_EQ(
        texts(MainMenuEntries(false)),
        L"btn6=保存设置→6;btn2=问题反馈→2;btn3=关于我们→3;btn4=更新软件→4;btn7=历史记录→7;btn8=人工客服→8;");
    EXPECT_EQ(MainMenuEntries(true).size(), 7u);
    EXPECT_EQ(std::wstring(MainMenuEntries(true).back().text), L"注销用户");
    EXPECT_EQ(texts(TrayMenuEntries()), L"btn1=问题反馈→1;btn2=关于我们→2;btn3=更新软件→3;btn4=退出程序→4;");
}

TEST(Menus, PlacedUnderTheButtonOrAtTheMouse) {
    const QRect button(800, 12, 30, 26);  // pixels 800…829, 12…37
    QPoint right = MenuAnchorUnder(button, MenuAlign::Right);
    EXPECT_EQ(right, QPoint(831, 39));
    EXPECT_EQ(MenuTopLeft(right, MenuAlign::Right, 120), QPoint(711, 39))
        << "the menu's right edge lies one pixel past the button's";
    QPoint left = MenuAnchorUnder(button, MenuAlign::Left);
    EXPECT_EQ(MenuTopLeft(left, MenuAlign::Left, 120), QPoint(800, 39));
    EXPECT_EQ(TrayMenuTopLeft({500, 700}, 128), QPoint(500, 572));
}

TEST(Menus, ChoicesRunTheirActions) {
    Recorder r;
    for (int code : {6, 2, 3, 4, 7, 8, 5, 0, 99}) {
        RunMainMenuChoice(code, r);
    }
    EXPECT_EQ(r.done, (std::vector<std::string>{"settings", "feedback", "home", "upgrade", "history", "chat",
                                                "logout"}));

    Recorder busy;
    busy.recognizing = true;
    busy.loggedIn = false;
    RunMainMenuChoice(7, busy);
    RunMainMenuChoice(5, busy);
    EXPECT_TRUE(busy.done.empty()) << "no history while recognising, no logout without a login";

    Recorder tray;
    for (int code : {1, 2, 3, 4, 0}) {
        RunTrayMenuChoice(code, tray);
    }
    EXPECT_EQ(tray.done, (std::vector<std::string>{"show", "feedback", "home", "upgrade", "quit"}));
}

}  // namespace
}  // namespace nimbus::test
