#pragma once
// What the capture window's mouse does to the chosen region, without a window: a click takes
// the window outlined under the mouse, a drag takes the dragged rectangle. All rectangles are
// in the capture window's own (logical) coordinates.

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <optional>

namespace nimbus::capture {

// A press and release closer than this to where the press was (in x and in y) is a click.
inline constexpr int kClickTolerance = 2;

// The rectangle spanned by two corners, whichever way the drag went: (500,400)→(100,100)
// spans (100,100)–(500,400), 400 × 300.
QRect SpannedRect(QPoint a, QPoint b);

class CaptureSelection {
public:
    // Left button down.
    void Press(QPoint at);
    // The mouse moved to `at`; `windowUnderMouse` is the rectangle of the window or control
    // there (none where nothing is known, e.g. on Wayland).
    void Move(QPoint at, const std::optional<QRect>& windowUnderMouse);
    // Left button up: the region to capture, none when nothing is chosen.
    std::optional<QRect> Release();
    // Right button: nothing is chosen any more.
    void Cancel();

    bool Dragging() const { return dragging_; }
    const std::optional<QRect>& Selection() const { return selection_; }

private:
    bool dragging_ = false;
    QPoint dragStart_;
    std::optional<QRect> selection_;
};

// The size label above a selection: 100 × 27 at (left, top − 30), or at (left + 3, 0) when the
// selection starts less than 30 pixels below the top edge.
QRect SizeLabelBox(const QRect& selection);
// The label's text: the size of the picture that will be saved, "400*300".
QString SizeLabelText(const QSize& pixels);

// A region this small (under 2 pixels wide or high) is no picture: it captures nothing.
bool IsTooSmallToCapture(const QSize& pixels);

}  // namespace nimbus::capture
