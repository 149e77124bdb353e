#pragma once
// The screen capture window: a frameless top-most window over the frozen desktop, shown dimmed;
// the window or control under the mouse, or the dragged rectangle, shows at full brightness
// with a blue frame and its size in pixels. A left click or drag chooses, the right button or
// Escape cancels. Not a skin window: it draws everything itself.

#include <QEventLoop>
#include <QImage>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "ui/capture/CaptureSelection.h"
#include "ui/capture/DesktopGrab.h"

namespace nimbus {

inline constexpr QRgb kCaptureOverlay = 0x4C000000;  // black at alpha 76
inline constexpr QRgb kCaptureFrame = 0xFF468EFF;    // (70, 142, 255)

class CaptureWnd : public QWidget {
public:
    explicit CaptureWnd(capture::FrozenDesktop frozen);

    // Shows the window and returns when it has closed.
    void RunModal();
    // The chosen region in picture pixels; none when cancelled or too small.
    const std::optional<QRect>& Chosen() const { return chosen_; }
    const capture::DesktopPicture& Desktop() const { return frozen_.desktop; }
    const std::optional<QRect>& Selection() const { return selection_.Selection(); }
    // The picture pixels of the current selection (what the size label counts).
    QRect SelectionPixels() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    std::optional<QRect> WindowUnderMouse(QPoint at);
    void CloseLater();
    void GrabKeyboard();

    capture::FrozenDesktop frozen_;
    QImage dimmed_;
    capture::CaptureSelection selection_;
    std::optional<QRect> hoverPixels_;  // the exact pixels of the outlined window
    std::optional<QRect> chosen_;
    QEventLoop* loop_ = nullptr;
    bool keyboardGrabbed_ = false;
    int grabAttempts_ = 0;
};

// One capture as the main window runs it: freeze the desktop, let the user choose, save the
// region as a JPEG in the capture folder.
class ScreenCapture {
public:
    using DesktopSource = std::function<capture::FrozenDesktop()>;
    explicit ScreenCapture(DesktopSource source = capture::FreezeDesktop) : source_(std::move(source)) {}

    // False when there is no picture of the desktop; Failure() says why (also when a chosen
    // region could not be saved).
    bool GrabScreen();
    const std::wstring& Failure() const { return frozen_.failure; }
    void RunModal();
    // Empty when nothing was captured (cancelled, too small, or the file could not be saved).
    const std::filesystem::path& ResultPath() const { return resultPath_; }

private:
    DesktopSource source_;
    capture::FrozenDesktop frozen_;
    std::filesystem::path resultPath_;
};

}  // namespace nimbus
