// The skins of the dialogs: every control the windows' code relies on is there, with the
// sizes and texts the windows are drawn with.

#include <QAbstractButton>
#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QTextEdit>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "platform/skin/ControlText.h"
#include "tests/skin/QtTestApp.h"
#include "ui/MessageWnd.h"
#include "ui/RecogErrorTipWnd.h"
#include "ui/SetAttrWnd.h"
#include "ui/TipWnd.h"

namespace nimbus {
namespace {

struct NullSettings : IOutputSettings {
    bool UseDefaultSavePath() const override { return true; }
    std::wstring SavePath() const override { return L"/tmp/out"; }
    int OutType() const override { return 1; }
    void SetSavePath(bool, const std::wstring&) override {}
    void SetOutType(int) override {}
};

struct Expected {
    const wchar_t* name;
    const wchar_t* text;  // nullptr: not checked
    QSize size;           // empty: not checked
};

struct SkinCase {
    const char* label;
    std::function<std::unique_ptr<skin::Window>()> make;
    QSize windowSize;
    int caption;
    std::vector<Expected> controls;
};

TEST(SkinWindows, EveryNamedControlIsFoundWithItsTextAndSize) {
    static NullSettings settings;
    const std::vector<SkinCase> cases = {
        {"Msgbox.xml",
         [] { return std::make_unique<CMessageWnd>(); },
         QSize(380, 182),
         30,
         {{L"titleLab", L"提示", {}},
          {L"closebtn", nullptr, {}},
          {L"contentlbl", nullptr, {}},
          {L"leftbtn", L"确定", QSize(92, 30)},
          {L"rightbtn", L"取消", QSize(92, 30)}}},
        {"TipWnd.xml",
         [] { return std::make_unique<CTipWnd>(true); },
         QSize(360, 182),
         30,
         {{L"closebtn", nullptr, {}},
          {L"tipLab", nullptr, {}},
          {L"seleOpt", L"不再提示", {}},
          {L"btn1", L"取消", QSize(63, 23)},
          {L"btn2", L"继续", QSize(63, 23)}}},
        {"RecognitionErrorTip.xml",
         [] { return std::make_unique<RecogErrorTipWnd>(); },
         QSize(600, 410),
         30,
         {{L"titleLab", L"提示", {}}, {L"closebtn", nullptr, {}}, {L"txtREdit", nullptr, {}}}},
        {"SetAttrWnd.xml",
         [] { return std::make_unique<CSetAttrWnd>(settings); },
         QSize(450, 254),
         40,
         {{L"titleLab", L"保存设置", {}},
          {L"closebtn", nullptr, {}},
          {L"DOCOpt", L"DOC", {}},
          {L"DOCXOpt", L"DOCX", {}},
          {L"TXTOpt", L"TXT", {}},
          {L"normalPathOpt", L"默认路径", {}},
          {L"userPathOpt", L"自定义", {}},
          {L"savePathLab", nullptr, {}},
          {L"pathSeleBtn", nullptr, {}},
          {L"Okbtn", L"确定", {}}}},
    };
    for (const SkinCase& c : cases) {
        SCOPED_TRACE(c.label);
        std::unique_ptr<skin::Window> window = c.make();
        ASSERT_TRUE(window->Create(nullptr, L"", skin::kStylePopupDialog, skin::kExToolWindow))
            << window->LastError().toStdString();
        EXPECT_EQ(window->Root()->size(), c.windowSize);
        EXPECT_EQ(window->Info().captionHeight, c.caption);
        for (const Expected& e : c.controls) {
            QWidget* control = window->FindControl(e.name);
            ASSERT_NE(control, nullptr) << QString::fromWCharArray(e.name).toStdString();
            if (e.text) {
                EXPECT_EQ(skin::TextOf(control), e.text);
            }
            if (!e.size.isEmpty()) {
                EXPECT_EQ(control->size(), e.size);
            }
        }
    }
}

// Every control a person sees or reaches with the keyboard has a name a screen reader speaks.
TEST(SkinWindows, EveryControlOfTheFourWindowsHasAnAccessibleName) {
    static NullSettings settings;
    auto message = std::make_unique<CMessageWnd>();
    auto tip = std::make_unique<CTipWnd>(true);
    auto errors = std::make_unique<RecogErrorTipWnd>();
    auto setAttr = std::make_unique<CSetAttrWnd>(settings);
    std::vector<skin::Window*> windows = {message.get(), tip.get(), errors.get(), setAttr.get()};
    for (skin::Window* window : windows) {
        ASSERT_TRUE(window->Create(nullptr, L"", skin::kStylePopupDialog, skin::kExToolWindow));
    }
    // Filled as the program fills them before showing.
    message->Setup(L"是否后台运行NimbusOCR文字识别?", L"提示", kMsgBoxBoth, nullptr, nullptr);
    tip->SetTipText(L"即将批量删除历史文件，是否继续操作？");
    tip->ShowOption();
    errors->SetText(L"以下文件识别失败：\nscan.png errorId:216\n");

    for (skin::Window* window : windows) {
        SCOPED_TRACE(QString::fromStdWString(window->GetSkinFile()).toStdString());
        int controls = 0;
        for (QWidget* widget : window->Root()->findChildren<QWidget*>()) {
            bool control = qobject_cast<QAbstractButton*>(widget) || qobject_cast<QLabel*>(widget) ||
                           qobject_cast<QTextEdit*>(widget) || qobject_cast<QLineEdit*>(widget) ||
                           (widget->focusPolicy() & Qt::TabFocus);
            if (!control || widget->parent()->inherits("QAbstractScrollArea") ||
                (qobject_cast<QLabel*>(widget) && static_cast<QLabel*>(widget)->text().isEmpty())) {
                continue;  // a scroll area's inner parts, a picture
            }
            ++controls;
            QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(widget);
            ASSERT_NE(reader, nullptr);
            EXPECT_FALSE(reader->text(QAccessible::Name).trimmed().isEmpty())
                << widget->metaObject()->className() << " " << widget->objectName().toStdString();
        }
        EXPECT_GE(controls, 3);
    }
}

TEST(SkinWindows, LabelsOfTheSettingsWindowAndItsTwoCloseButtons) {
    NullSettings settings;
    CSetAttrWnd window(settings);
    ASSERT_TRUE(window.Create(nullptr, L"设置", skin::kStylePopupDialog, skin::kExToolWindow));
    std::vector<std::wstring> texts;
    int closeButtons = 0;
    for (QWidget* widget : window.Widget()->findChildren<QWidget*>()) {
        QWidget* control = widget;
        if (!control) {
            continue;
        }
        texts.push_back(skin::TextOf(control));
        closeButtons += skin::NameOf(control) == L"closebtn" ? 1 : 0;
    }
    EXPECT_EQ(closeButtons, 2);
    for (const wchar_t* label : {L"输出格式：", L"保存途径：", L"取消"}) {
        EXPECT_NE(std::find(texts.begin(), texts.end(), label), texts.end());
    }
    QFont pathFont = window.FindControl(L"savePathLab")->font();
    EXPECT_EQ(pathFont.pixelSize(), 12);
    EXPECT_TRUE(pathFont.underline()) << "font 5";
}

TEST(SkinWindows, TheErrorTipResizesDownTo500By340) {
    RecogErrorTipWnd window;
    ASSERT_TRUE(window.Create(nullptr, L"", skin::kStylePopupDialog, skin::kExToolWindow));
    EXPECT_EQ(window.Info().sizeBox, 5);
    EXPECT_EQ(window.Widget()->minimumSize(), QSize(500, 340).grownBy(window.ShadowMargins()));
    window.ShowWindow();
    QMargins shadow = window.ShadowMargins();
    window.Widget()->resize(QSize(700, 500).grownBy(shadow));
    QCoreApplication::processEvents();
    EXPECT_EQ(window.FindControl(L"txtREdit")->width(), 700 - 32);
    // The border shows the sizing cursor; the inside does not.
    QPoint origin(shadow.left(), shadow.top());
    QTest::mouseMove(window.Widget(), origin + QPoint(698, 250));
    EXPECT_EQ(window.Widget()->cursor().shape(), Qt::SizeHorCursor);
    QTest::mouseMove(window.Widget(), origin + QPoint(698, 498));
    EXPECT_EQ(window.Widget()->cursor().shape(), Qt::SizeFDiagCursor);
    QTest::mouseMove(window.Widget(), origin + QPoint(12, 250));
    EXPECT_EQ(window.Widget()->cursor().shape(), Qt::ArrowCursor);
}

}  // namespace
}  // namespace nimbus
