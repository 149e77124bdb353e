#include "platform/skin/WindowWidget.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

#include "platform/skin/Window.h"

namespace nimbus::skin {

WindowWidget::WindowWidget(Window* owner, QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), owner_(owner) {
    setMouseTracking(true);
}

void WindowWidget::SetRoot(Control* root) {
    root_ = root;
    root_->setParent(this);
    root_->setGeometry(rect());
    root_->show();
    root_->Arrange();
}

void WindowWidget::SendNotify(const Notification& notification) {
    if (owner_) {
        owner_->Notify(notification);
    }
}

bool WindowWidget::event(QEvent* event) {
    if (owner_ && owner_->HandleWidgetEvent(event)) {
        return true;
    }
    return QWidget::event(event);
}

void WindowWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (root_) {
        root_->setGeometry(rect());
        root_->Arrange();
    }
}

Qt::Edges WindowWidget::EdgesAt(const QPoint& pos) const {
    Qt::Edges edges;
    int box = owner_ ? owner_->Info().sizeBox : 0;
    if (!resizable_ || box <= 0 || isMaximized()) {
        return edges;
    }
    if (pos.x() < box)
        edges |= Qt::LeftEdge;
    if (pos.x() >= width() - box)
        edges |= Qt::RightEdge;
    if (pos.y() < box)
        edges |= Qt::TopEdge;
    if (pos.y() >= height() - box)
        edges |= Qt::BottomEdge;
    return edges;
}

void WindowWidget::mousePressEvent(QMouseEvent* event) {
    // Presses that reach the window itself fell on no active control.
    if (event->button() != Qt::LeftButton || !owner_) {
        QWidget::mousePressEvent(event);
        return;
    }
    QPoint pos = event->position().toPoint();
    if (Qt::Edges edges = EdgesAt(pos); edges && windowHandle() && windowHandle()->startSystemResize(edges)) {
        return;
    }
    if (pos.y() < owner_->Info().captionHeight) {
        if (windowHandle() && windowHandle()->startSystemMove()) {
            return;
        }
        // Platforms without a system move (offscreen, some X11 setups) move by hand.
        dragging_ = true;
        dragOffset_ = event->globalPosition().toPoint() - frameGeometry().topLeft();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void WindowWidget::mouseMoveEvent(QMouseEvent* event) {
    if (dragging_) {
        move(event->globalPosition().toPoint() - dragOffset_);
        event->accept();
        return;
    }
    // Controls pass their mouse moves on, so the sizing border shows its cursor everywhere.
    Qt::Edges edges = EdgesAt(event->position().toPoint());
    if (edges == (Qt::LeftEdge | Qt::TopEdge) || edges == (Qt::RightEdge | Qt::BottomEdge)) {
        setCursor(Qt::SizeFDiagCursor);
    } else if (edges == (Qt::RightEdge | Qt::TopEdge) || edges == (Qt::LeftEdge | Qt::BottomEdge)) {
        setCursor(Qt::SizeBDiagCursor);
    } else if (edges & (Qt::LeftEdge | Qt::RightEdge)) {
        setCursor(Qt::SizeHorCursor);
    } else if (edges & (Qt::TopEdge | Qt::BottomEdge)) {
        setCursor(Qt::SizeVerCursor);
    } else {
        unsetCursor();
    }
    QWidget::mouseMoveEvent(event);
}

void WindowWidget::mouseReleaseEvent(QMouseEvent* event) {
    dragging_ = false;
    QWidget::mouseReleaseEvent(event);
}

void WindowWidget::closeEvent(QCloseEvent* event) {
    // Closing from outside (the window manager, Alt+F4) is a cancel.
    event->ignore();
    if (owner_) {
        owner_->Close(kCloseCancel);
    }
}

void WindowWidget::keyPressEvent(QKeyEvent* event) {
    // Escape in a dialog does what its caption close button does, so each dialog answers
    // with its own "closed" code.
    if (owner_ && event->key() == Qt::Key_Escape && (owner_->GetStyle() & kStylePopup)) {
        event->accept();
        Control* close = owner_->FindControl(L"closebtn");
        if (close && close->isVisible() && close->isEnabled()) {
            owner_->SendNotify(close, L"click");
        } else {
            owner_->Close(kCloseCancel);
        }
        return;
    }
    QWidget::keyPressEvent(event);
}

void WindowWidget::paintEvent(QPaintEvent* event) {
    (void)event;
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
}

}  // namespace nimbus::skin
