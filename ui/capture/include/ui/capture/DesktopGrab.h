#pragma once
// Freezes the desktop for a capture: the picture of every screen and the windows on it.
// X11 copies each screen itself; where the screen cannot be read by a program (Wayland, also
// for X11 programs running under XWayland, which would only see black), the desktop portal is
// asked. No route means no picture and a reason, never a black desktop.

#include <QRect>
#include <string>
#include <vector>

#include "ui/capture/DesktopPicture.h"
#include "ui/capture/WindowTree.h"

namespace nimbus::capture {

struct FrozenDesktop {
    DesktopPicture desktop;
    std::vector<WindowNode> windows;  // X11 only; empty where windows cannot be known
    QRect windowArea;                 // where the capture window goes, in logical coordinates
    bool fullScreen = false;          // the compositor places the window (Wayland)
    std::wstring failure;             // why there is no picture; empty on success
};

// True when this session's screen cannot be read directly (WAYLAND_DISPLAY is set).
bool ScreenNeedsPortal();

FrozenDesktop FreezeDesktop();

}  // namespace nimbus::capture
