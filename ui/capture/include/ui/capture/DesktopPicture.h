#pragma once
// The frozen desktop of a capture: one picture in the screens' real pixels, and where each
// screen lies in it. Windows place themselves in logical coordinates, which a screen scaled to
// 200 % halves; the picture keeps every device pixel, so a region chosen in logical
// coordinates is mapped to device pixels before it is cut out.

#include <QImage>
#include <QRect>
#include <QRectF>
#include <ctime>
#include <filesystem>
#include <utility>
#include <vector>

class QPainter;

namespace nimbus::capture {

struct ScreenArea {
    QRect logical;  // the screen in the desktop's logical coordinates
    QRect device;   // the same screen in the picture's pixels
};

struct DesktopPicture {
    QImage image;
    std::vector<ScreenArea> screens;
    QPoint deviceOrigin;  // where the picture's (0,0) lies in the desktop's device pixels

    bool IsNull() const { return image.isNull() || screens.empty(); }
    // The union of the screens, in logical coordinates.
    QRect LogicalArea() const;
    // A logical rectangle in picture pixels (clipped to the picture). Each corner is mapped by
    // the screen it lies on, so a region across two screens of different scale still covers
    // exactly the pixels shown.
    QRect ToDevice(const QRect& logical) const;
    // A rectangle of picture pixels in logical coordinates, by the screen its centre lies on.
    QRect ToLogical(const QRect& device) const;
};

// The desktop from one grab per screen. Screens keep their native top-left corner as their
// logical position (only their size is scaled), so each grab lies at its screen's logical
// top-left, at its own pixel size.
DesktopPicture ComposeDesktop(const std::vector<std::pair<QRect, QImage>>& grabs);

// The desktop from one picture of all screens (as the desktop portal hands it over): the
// screens lie in it at one common scale.
DesktopPicture WholeDesktop(const QImage& picture, const std::vector<QRect>& logicalScreens);

// Draws the part of `picture` that shows the logical rectangle `clip` at its logical place,
// shifted by `origin` (the top-left of the drawing surface in logical coordinates).
void DrawDesktop(QPainter& painter, const DesktopPicture& desktop, const QImage& picture, const QRect& clip,
                 QPoint origin);

// The capture's folder inside the private temporary folder; empty when that is refused.
std::filesystem::path CaptureFolder();

// Removes the pictures of earlier captures from that folder.
void RemoveCaptures(const std::filesystem::path& folder);

// Cuts `pixels` (picture pixels) out of `desktop` and saves it as a JPEG named by `seconds`
// ("1700000000.jpg", "1700000000-2.jpg" when taken) in `folder`. The file is created new,
// never over an existing one. Empty path when the region is too small, or the file cannot
// be written.
std::filesystem::path SaveRegion(const QImage& desktop, const QRect& pixels,
                                 const std::filesystem::path& folder, std::time_t seconds);

}  // namespace nimbus::capture
