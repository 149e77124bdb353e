#pragma once
// The Qt side of a skin window: the frameless top-level widget that holds the root control,
// drags the window by its caption area, resizes it by its border and hands notifications
// and events to the Window object.

#include <QPoint>
#include <QWidget>

#include "platform/skin/Builder.h"
#include "platform/skin/Control.h"

namespace nimbus::skin {

class Window;

class WindowWidget : public QWidget, public NotifySink {
public:
    WindowWidget(Window* owner, QWidget* parent, Qt::WindowFlags flags);

    void SetRoot(Control* root);
    Control* Root() const { return root_; }
    void SetResizable(bool resizable) { resizable_ = resizable; }
    // The Window is going away: no more calls into it.
    void Detach() { owner_ = nullptr; }

    void SendNotify(const Notification& notification) override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    Qt::Edges EdgesAt(const QPoint& pos) const;

    Window* owner_;
    Control* root_ = nullptr;
    bool resizable_ = false;
    bool dragging_ = false;
    QPoint dragOffset_;
};

}  // namespace nimbus::skin
