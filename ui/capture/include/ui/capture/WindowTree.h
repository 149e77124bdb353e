#pragma once
// The windows on the desktop at the moment of a capture, for outlining the window or control
// under the mouse. Taken once, before the capture window appears: the desktop is frozen, and
// the capture window itself is never among them.

#include <QPoint>
#include <QRect>
#include <optional>
#include <vector>

namespace nimbus::capture {

struct WindowNode {
    QRect rect;                        // in device pixels of the whole desktop (X11 root)
    std::vector<WindowNode> children;  // visible child windows, topmost first
};

// The innermost visible window at `point`: the topmost top-level window holding it, then its
// topmost child there, and so on. None when no window holds the point.
std::optional<QRect> WindowAt(const std::vector<WindowNode>& topmostFirst, QPoint point);

// The visible windows of the X11 desktop, topmost first, down to a few levels of children.
// Empty on any other platform (Wayland keeps windows to themselves), or without a display.
std::vector<WindowNode> DesktopWindows();

}  // namespace nimbus::capture
