#pragma once
// The compare view's picture arithmetic, apart from any widget: reading a page image within
// the size cap, quarter turns, fitting into the view, the zoom steps, the text column's
// width limits, the identity card's two sides as one picture, and where a box of the
// recognised picture lies on the shown one.

#include <QImage>
#include <QRect>
#include <QSize>

#include <filesystem>
#include <optional>

namespace nimbus {

// The longest side a shown picture keeps; larger ones are scaled down to it.
inline constexpr int kMaxShownSide = 9000;
// Sizes the zoom does not go below (width or height) or above (either side).
inline constexpr int kMinZoomSide = 50;
inline constexpr int kMaxZoomSide = 30000;
// The text column is wider than this and leaves more than kMinImageAreaWidth to the picture.
inline constexpr int kMinSidebarWidth = 250;
inline constexpr int kMinImageAreaWidth = 350;

// Reads a picture for showing, its longest side at most kMaxShownSide. Formats that can
// decode smaller (JPEG) do so; others are scaled after reading. A null image when the file
// is missing, unreadable or would need more memory than a shown page may take.
QImage LoadShownImage(const std::filesystem::path& file);

// Scales an image whose longest side exceeds kMaxShownSide down to it (smoothly).
QImage CapShownSize(QImage image);

// The image turned clockwise by `quarterTurns` quarter turns (any integer; 4 is none).
QImage RotatedImage(const QImage& image, int quarterTurns);
// The size after that turn.
QSize RotatedSize(QSize size, int quarterTurns);

// The size an image takes when first shown in an area: shrunk to fit keeping its aspect
// ratio when larger than the area in either direction; its own size otherwise.
QSize FitSize(QSize image, QSize area);
// One step larger (x 1.1) or smaller (x 0.9), truncated. Nothing when the size would leave
// the zoom's limits (the size stays).
std::optional<QSize> ZoomedIn(QSize shown);
std::optional<QSize> ZoomedOut(QSize shown);

// Whether the text column may take `width` in a window `windowWidth` wide.
bool SidebarWidthAllowed(int width, int windowWidth);

// The identity card's front above its back, on one canvas as wide as the wider side; a null
// side takes no room. Null when both are.
QImage ComposeCardSides(const QImage& front, const QImage& back);

// Where `box`, given in the pixels of a picture `source` large, lies on that picture shown
// turned by `quarterTurns` and scaled to `shown`.
QRect MapBoxToShown(const QRect& box, QSize source, int quarterTurns, QSize shown);

}  // namespace nimbus
