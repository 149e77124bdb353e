// The sizing border of a resizable skin window on a real X server: the pointer itself is
// moved (a warp, as the user's mouse would), so the X server decides which widget it is
// over and Qt delivers the moves from there, through the controls that cover the border.

#include <QCursor>
#include <QEvent>
#include <QMouseEvent>
#include <QTest>
#include <QWidget>
#include <string>

#include <gtest/gtest.h>

#include "platform/skin/Window.h"
#include "tests/capture/X11Server.h"
#include "tests/skin/QtTestApp.h"

namespace nimbus::skin {
namespace {

class SizingWindow : public Window {
public:
    std::wstring GetSkinFile() const override { return L"test/Sizing.xml"; }
};

// Sees the move the X server reports for one pointer position, whichever widget gets it.
class MoveWatch : public QObject {
public:
    explicit MoveWatch(QPoint global) : global_(global) { qApp->installEventFilter(this); }
    ~MoveWatch() override { qApp->removeEventFilter(this); }
    MoveWatch(const MoveWatch&) = delete;
    MoveWatch& operator=(const MoveWatch&) = delete;
    bool Seen() const { return seen_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseMove &&
            static_cast<QMouseEvent*>(event)->globalPosition().toPoint() == global_) {
            seen_ = true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QPoint global_;
    bool seen_ = false;
};

// Puts the pointer at `local` of `widget` and waits until Qt has handled the move there.
bool PointAt(QWidget* widget, QPoint local) {
    QPoint global = widget->mapToGlobal(local);
    MoveWatch watch(global);
    QCursor::setPos(global);
    return test::RunEventsUntil([&] { return watch.Seen(); });
}

Qt::CursorShape ShapeOf(const QWidget* widget) {
    return widget->testAttribute(Qt::WA_SetCursor) ? widget->cursor().shape() : Qt::ArrowCursor;
}

TEST(X11Sizing, ThePointerOverTheBorderShowsTheSizingCursor) {
    if (!test::HaveX11Server()) {
        GTEST_SKIP() << "no Xvfb";
    }
    SizingWindow window;
    ASSERT_TRUE(window.Create(nullptr, L"sizing", kStyleOverlappedWindow));
    QWidget* widget = window.Widget();
    widget->move(100, 100);
    window.ShowWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(widget));
    const int w = widget->width();
    const int h = widget->height();

    // Points inside the 6-pixel border lie over the layout's root container or the title
    // label, not over the window's own widget: the moves reach it through them.
    const struct {
        const char* where;
        QPoint at;
        Qt::CursorShape shape;
    } cases[] = {
        {"left edge", {2, h / 2}, Qt::SizeHorCursor},
        {"right edge", {w - 3, h / 2}, Qt::SizeHorCursor},
        {"top edge, over the title", {w / 2, 2}, Qt::SizeVerCursor},
        {"bottom edge", {w / 2, h - 3}, Qt::SizeVerCursor},
        {"top-left corner", {1, 1}, Qt::SizeFDiagCursor},
        {"bottom-right corner", {w - 2, h - 2}, Qt::SizeFDiagCursor},
        {"top-right corner", {w - 4, 3}, Qt::SizeBDiagCursor},
        {"bottom-left corner", {3, h - 4}, Qt::SizeBDiagCursor},
        {"just inside the border", {7, h / 2}, Qt::ArrowCursor},
        {"middle", {w / 2, h / 2}, Qt::ArrowCursor},
        {"in the caption, off the border", {w / 2, 20}, Qt::ArrowCursor},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        ASSERT_TRUE(PointAt(widget, c.at));
        EXPECT_EQ(ShapeOf(widget), c.shape);
    }

    // Once the window's code turns resizing off, the border is a border.
    ASSERT_TRUE(PointAt(widget, {2, h / 2}));
    ASSERT_EQ(ShapeOf(widget), Qt::SizeHorCursor);
    window.ModifyStyle(kStyleThickFrame, 0);
    ASSERT_TRUE(PointAt(widget, {w - 2, h - 2}));
    EXPECT_EQ(ShapeOf(widget), Qt::ArrowCursor);
    window.Close();
}

}  // namespace
}  // namespace nimbus::skin
