#include "platform/skin/Builder.h"

#include <QFontInfo>
#include <QLineEdit>
#include <memory>

#include <gtest/gtest.h>

#include "platform/skin/Buttons.h"
#include "platform/skin/Containers.h"
#include "platform/skin/Fonts.h"
#include "platform/skin/Inputs.h"
#include "platform/skin/Lists.h"
#include "tests/skin/QtTestApp.h"

namespace nimbus::skin {
namespace {

class Gadget : public Control {};

ControlFactory GadgetFactory() {
    return
        [](const QString& tag) -> Control* { return tag == QLatin1String("Gadget") ? new Gadget : nullptr; };
}

// The test layout built into a top-level widget of the window's size, laid out.
struct Built {
    WindowInfo info;
    std::unique_ptr<Control> root;

    explicit Built(const std::wstring& file, const ControlFactory& factory = GadgetFactory()) {
        QString error;
        root.reset(Builder::Create(file, factory, &info, &error));
        EXPECT_TRUE(root) << error.toStdString();
        if (root) {
            root->setGeometry(QRect(QPoint(0, 0), info.size));
            root->Arrange();
        }
    }
    Control* Find(const wchar_t* name) const { return FindControlIn(root.get(), name); }
};

TEST(Builder, ReadsTheWindowAttributes) {
    Built built(L"test/Toolkit.xml");
    EXPECT_EQ(built.info.size, QSize(300, 200));
    EXPECT_EQ(built.info.captionHeight, 30);
    EXPECT_EQ(built.root->GetName(), L"root");
}

TEST(Builder, LaysOutFixedSizesFirstAndSharesTheRest) {
    Built built(L"test/Toolkit.xml");
    // inset 10, childpadding 5; 84 px of fixed heights plus 9 gaps leave 51 px for two autos.
    EXPECT_EQ(built.Find(L"caption")->geometry(), QRect(10, 10, 280, 20));
    EXPECT_EQ(built.Find(L"fixed")->geometry(), QRect(14, 35, 270, 30)) << "padding 4,0,6,0";
    EXPECT_EQ(built.Find(L"auto1")->geometry(), QRect(10, 70, 280, 25));
    EXPECT_EQ(built.Find(L"auto2")->geometry(), QRect(10, 100, 280, 26));
    EXPECT_EQ(built.Find(L"okBtn")->geometry(), QRect(10, 131, 60, 20));
    EXPECT_EQ(built.Find(L"floater")->geometry(), QRect(100, 50, 40, 20)) << "floats take no room";
    // Horizontal: the close button keeps its 20 px, the title takes the rest.
    EXPECT_EQ(built.Find(L"title")->geometry(), QRect(0, 0, 260, 20));
    EXPECT_EQ(built.Find(L"closebtn")->geometry(), QRect(260, 0, 20, 20));

    // Hiding a control gives its room to the others.
    built.Find(L"fixed")->SetVisible(false);
    EXPECT_EQ(built.Find(L"auto1")->geometry().height() + built.Find(L"auto2")->geometry().height(), 51 + 35);
    EXPECT_FALSE(built.Find(L"fixed")->IsVisible());
}

TEST(Builder, TabsOptionsEditsAndCustomControls) {
    Built built(L"test/Toolkit.xml");
    auto* tabs = dynamic_cast<TabLayout*>(built.Find(L"tabs"));
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(tabs->GetCurSel(), 1);
    EXPECT_TRUE(tabs->GetItemAt(1)->IsVisible());
    EXPECT_FALSE(tabs->GetItemAt(0)->IsVisible());
    EXPECT_TRUE(tabs->SelectItem(0));
    EXPECT_TRUE(tabs->GetItemAt(0)->IsVisible());
    EXPECT_FALSE(tabs->GetItemAt(1)->IsVisible());
    EXPECT_FALSE(tabs->SelectItem(2));
    EXPECT_EQ(tabs->FindSubControl(L"inner"), built.Find(L"inner"));

    auto* a = dynamic_cast<Option*>(built.Find(L"optA"));
    auto* b = dynamic_cast<Option*>(built.Find(L"optB"));
    ASSERT_TRUE(a && b);
    EXPECT_TRUE(a->IsSelected());
    b->Selected(true, false);
    EXPECT_TRUE(b->IsSelected());
    EXPECT_FALSE(a->IsSelected()) << "one group, one choice";

    auto* edit = dynamic_cast<Edit*>(built.Find(L"edit"));
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->GetMaxChar(), 5);
    QTest::keyClicks(edit->LineEdit(), QStringLiteral("12a3456"));
    EXPECT_EQ(edit->GetText(), L"12345") << "digits only, at most 5";

    EXPECT_NE(dynamic_cast<Gadget*>(built.Find(L"gadget")), nullptr);
    EXPECT_EQ(built.Find(L"skipped"), nullptr);
    EXPECT_EQ(built.Find(L"lost"), nullptr) << "an unknown tag is skipped with its children";
}

TEST(Builder, RegisteredTagsWorkInEveryLayout) {
    RegisterControl(QStringLiteral("Gadget"), [] { return new Gadget; });
    Built built(L"test/Toolkit.xml", ControlFactory());
    EXPECT_NE(dynamic_cast<Gadget*>(built.Find(L"gadget")), nullptr);
}

TEST(Builder, ListRowsComeFromALayoutFile) {
    List list;
    list.setGeometry(0, 0, 200, 60);
    list.Arrange();
    for (int i = 0; i < 3; ++i) {
        std::unique_ptr<Control> row(Builder::Create(L"test/Row.xml"));
        ASSERT_NE(dynamic_cast<ListElement*>(row.get()), nullptr);
        row->SetUserData(std::to_wstring(i));
        ASSERT_TRUE(list.Add(row.release()));
    }
    ASSERT_EQ(list.GetCount(), 3);
    Control* second = list.GetItemAt(1);
    EXPECT_EQ(second->GetUserData(), L"1");
    EXPECT_EQ(list.GetItemIndex(second), 1);
    EXPECT_EQ(second->geometry(), QRect(0, 24, 200, 24));
    Control* button = FindControlIn(second, L"rowBtn");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->GetParent(), second);

    EXPECT_TRUE(list.RemoveAt(0));
    EXPECT_EQ(list.GetItemAt(0), second);
    EXPECT_EQ(second->geometry().top(), 0);
    EXPECT_TRUE(list.Remove(second));
    EXPECT_EQ(list.GetCount(), 1);
    list.RemoveAll();
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_FALSE(list.RemoveAt(0));
}

TEST(Builder, ReportsMissingAndBrokenFilesAndEndsIncludeLoops) {
    QString error;
    EXPECT_EQ(Builder::Create(L"test/NoSuch.xml", {}, nullptr, &error), nullptr);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(Builder::CreateFromText("<VerticalLayout><Label></VerticalLayout>", {}, nullptr, &error),
              nullptr);
    EXPECT_FALSE(error.isEmpty());

    std::unique_ptr<Control> loop(Builder::Create(L"test/Loop.xml", {}, nullptr, &error));
    ASSERT_NE(loop, nullptr);
    EXPECT_TRUE(error.contains(QStringLiteral("nested"))) << error.toStdString();
}

TEST(Fonts, EightFontsWithACjkFamily) {
    FontTable& fonts = FontTable::Instance();
    const struct {
        int id, size;
        bool bold, underline;
    } expected[] = {{0, 14, false, false}, {1, 12, false, false}, {2, 24, false, false},
                    {3, 18, false, false}, {4, 16, false, false}, {5, 12, false, true},
                    {6, 14, true, false},  {7, 18, true, false}};
    for (const auto& e : expected) {
        ASSERT_TRUE(fonts.Has(e.id)) << e.id;
        QFont font = fonts.Get(e.id);
        EXPECT_EQ(font.pixelSize(), e.size) << e.id;
        EXPECT_EQ(font.bold(), e.bold) << e.id;
        EXPECT_EQ(font.underline(), e.underline) << e.id;
    }
    EXPECT_EQ(fonts.Default().pixelSize(), 14);
    // "微软雅黑" is not installed here: the font that draws must be the CJK one.
    QFontInfo info(fonts.Get(0));
    EXPECT_TRUE(info.family().contains(QStringLiteral("CJK")) || info.family() == QStringLiteral("微软雅黑"))
        << info.family().toStdString();
    QFontMetrics metrics(fonts.Get(0));
    EXPECT_TRUE(metrics.inFont(QChar(0x8BC6)));  // 识
}

}  // namespace
}  // namespace nimbus::skin

namespace nimbus::skin {
namespace {

std::unique_ptr<Container> Laid(const QByteArray& xml, QSize size) {
    auto* container = dynamic_cast<Container*>(Builder::CreateFromText(xml));
    EXPECT_NE(container, nullptr);
    if (container) {
        container->setGeometry(QRect(QPoint(0, 0), size));
        container->Arrange();
    }
    return std::unique_ptr<Container>(container);
}

TEST(Builder, ContainersWithScrollBarsScrollWhatDoesNotFit) {
    auto column = Laid(
        "<VerticalLayout vscrollbar=\"true\">"
        "<Control name=\"c0\" height=\"40\"/><Control name=\"c1\" height=\"40\"/><Control name=\"c2\" "
        "height=\"40\"/>"
        "<Control name=\"c3\" height=\"40\"/><Control name=\"c4\" height=\"40\"/></VerticalLayout>",
        QSize(100, 100));
    ASSERT_NE(column, nullptr);
    EXPECT_EQ(column->GetItemAt(0)->geometry(), QRect(0, 0, 92, 40)) << "the bar takes 8 px";
    column->SetScrollPos(QPoint(0, 60));
    EXPECT_EQ(column->ScrollPos(), QPoint(0, 60));
    EXPECT_EQ(column->GetItemAt(0)->geometry().top(), -60);
    EXPECT_EQ(column->GetItemAt(2)->geometry().top(), 20);
    column->SetScrollPos(QPoint(0, 1000));
    EXPECT_EQ(column->ScrollPos(), QPoint(0, 100)) << "200 px of content in a 100 px view";

    // Everything fits once the view is large enough: no bar, no offset, full width.
    column->setGeometry(0, 0, 100, 300);
    column->Arrange();
    EXPECT_EQ(column->ScrollPos(), QPoint(0, 0));
    EXPECT_EQ(column->GetItemAt(0)->geometry(), QRect(0, 0, 100, 40));

    auto image = Laid(
        "<HorizontalLayout hscrollbar=\"true\" vscrollbar=\"true\">"
        "<Control name=\"big\" width=\"300\" height=\"250\"/></HorizontalLayout>",
        QSize(100, 100));
    ASSERT_NE(image, nullptr);
    image->SetScrollPos(QPoint(50, 40));
    EXPECT_EQ(image->GetItemAt(0)->geometry(), QRect(-50, -40, 300, 250));
}

}  // namespace
}  // namespace nimbus::skin
