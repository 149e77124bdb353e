// The capture window, offscreen, over a fixed desktop: what it draws and what the mouse and
// the keyboard choose.

#include <QColor>
#include <QImage>
#include <QTest>
#include <QTimer>
#include <optional>

#include <gtest/gtest.h>

#include "ui/CaptureWnd.h"

namespace nimbus::test {
namespace {

using capture::FrozenDesktop;

// A 100 % screen of 600 × 400 and, right of it, a 200 % screen of 300 × 200 logical pixels.
// Each is a grey gradient, so a dimmed pixel differs from its bright self.
FrozenDesktop TestDesktop(std::vector<capture::WindowNode> windows = {}) {
    QImage left(600, 400, QImage::Format_RGB32);
    QImage right(600, 400, QImage::Format_RGB32);
    for (QImage* image : {&left, &right}) {
        for (int y = 0; y < image->height(); ++y) {
            for (int x = 0; x < image->width(); ++x) {
                image->setPixelColor(x, y, QColor(200, 180 + (x % 50), 160 + (y % 60)));
            }
        }
    }
    FrozenDesktop frozen;
    frozen.desktop =
        capture::ComposeDesktop({{QRect(0, 0, 600, 400), left}, {QRect(600, 0, 300, 200), right}});
    frozen.windows = std::move(windows);
    frozen.windowArea = frozen.desktop.LogicalArea();
    return frozen;
}

void Drag(QWidget& window, QPoint from, QPoint to) {
    QTest::mousePress(&window, Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(&window, (from + to) / 2);
    QTest::mouseMove(&window, to);
    QTest::mouseRelease(&window, Qt::LeftButton, Qt::NoModifier, to);
}

TEST(CaptureWindow, DrawsTheDesktopDimmedAndTheSelectionBrightWithFrameAndSize) {
    CaptureWnd window(TestDesktop());
    window.show();
    QTest::mousePress(&window, Qt::LeftButton, Qt::NoModifier, {500, 350});
    QTest::mouseMove(&window, {100, 50});
    ASSERT_EQ(window.Selection(), QRect(100, 50, 400, 300));
    EXPECT_EQ(window.SelectionPixels(), QRect(100, 50, 400, 300));

    const QImage shown = window.grab().toImage();
    const QImage& desktop = window.Desktop().image;
    const QColor bright = desktop.pixelColor(300, 250);
    EXPECT_EQ(shown.pixelColor(300, 250), bright);
    const QColor outside = shown.pixelColor(50, 380);
    const QColor original = desktop.pixelColor(50, 380);
    // Black at alpha 76 over the desktop: 70 % of each channel.
    EXPECT_NEAR(outside.red(), original.red() * 179.0 / 255, 2);
    EXPECT_NEAR(outside.green(), original.green() * 179.0 / 255, 2);
    EXPECT_EQ(shown.pixelColor(100, 250), QColor(70, 142, 255));  // the frame, two pixels wide
    EXPECT_EQ(shown.pixelColor(101, 250), QColor(70, 142, 255));
    // The size label lies in the 30 pixels above the selection, darker still than the dimming.
    const QColor label = shown.pixelColor(190, 22);
    EXPECT_LT(label.red(), outside.red() * 3 / 4);
}

TEST(CaptureWindow, ADragChoosesThePixelsOfEveryScreenScale) {
    struct Case {
        const char* what;
        QPoint from, to;
        std::optional<QRect> chosen;
    } const cases[] = {
        {"up and left on the 100 % screen", {500, 350}, {100, 50}, QRect(100, 50, 400, 300)},
        {"on the 200 % screen a logical 200 × 150 is 400 × 300 pixels",
         {650, 20},
         {850, 170},
         QRect(700, 40, 400, 300)},
        {"a click on nothing (no window under the mouse) cancels", {300, 300}, {301, 302}, std::nullopt},
        {"a region one pixel high captures nothing", {100, 100}, {300, 101}, std::nullopt},
    };
    for (const Case& c : cases) {
        CaptureWnd window(TestDesktop());
        window.show();
        Drag(window, c.from, c.to);
        EXPECT_EQ(window.Chosen(), c.chosen) << c.what;
        EXPECT_TRUE(QTest::qWaitFor([&] { return !window.isVisible(); })) << c.what;
    }
}

TEST(CaptureWindow, AClickTakesTheOutlinedWindowExactly) {
    // A window on the 200 % screen, in desktop pixels: an odd size that halves unevenly.
    const QRect dialog(700, 41, 301, 199);
    CaptureWnd window(TestDesktop({{dialog, {}}}));
    window.show();
    QTest::mouseMove(&window, {700, 60});
    ASSERT_TRUE(window.Selection());
    EXPECT_EQ(window.SelectionPixels(), dialog);
    QTest::mousePress(&window, Qt::LeftButton, Qt::NoModifier, {700, 60});
    QTest::mouseMove(&window, {701, 62});
    QTest::mouseRelease(&window, Qt::LeftButton, Qt::NoModifier, {701, 62});
    EXPECT_EQ(window.Chosen(), dialog);
}

TEST(CaptureWindow, RightButtonAndEscapeCancelAndEndTheModalRun) {
    for (const bool escape : {false, true}) {
        CaptureWnd window(TestDesktop());
        QTimer::singleShot(0, &window, [&window, escape] {
            QTest::mousePress(&window, Qt::LeftButton, Qt::NoModifier, {10, 10});
            QTest::mouseMove(&window, {200, 200});
            if (escape) {
                QTest::keyClick(&window, Qt::Key_Escape);
            } else {
                QTest::mousePress(&window, Qt::RightButton, Qt::NoModifier, {200, 200});
            }
        });
        window.RunModal();  // returns once the window has closed
        EXPECT_FALSE(window.Chosen()) << escape;
        EXPECT_FALSE(window.Selection()) << escape;
        EXPECT_FALSE(window.isVisible()) << escape;
    }
}

}  // namespace
}  // namespace nimbus::test
