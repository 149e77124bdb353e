#pragma once
// Containers: a plain container (children fill it), vertical and horizontal layouts (fixed
// sizes first, the rest shared by the children without one), and the tab layout (one page
// shown at a time). Floating children are placed at their `pos` and take no room.
// With `vscrollbar` / `hscrollbar`, children larger than the container scroll (bars and
// the mouse wheel); children outside the visible part are clipped.

#include <vector>

#include "platform/skin/Control.h"

class QScrollBar;

namespace nimbus::skin {

class Container : public Control {
public:
    explicit Container(QWidget* parent = nullptr) : Control(parent) {}

    // Takes ownership of the control.
    bool Add(Control* control);
    bool AddAt(Control* control, int index);
    // Removes and deletes the control.
    bool Remove(Control* control);
    bool RemoveAt(int index);
    void RemoveAll();
    int GetCount() const { return static_cast<int>(items_.size()); }
    Control* GetItemAt(int index) const;
    int GetItemIndex(Control* control) const;

    // A named control inside this container (FindSubControl).
    Control* FindSubControl(const std::wstring& name) { return FindControlIn(this, name); }

    void SetAttribute(const QString& name, const QString& value) override;
    void Arrange() override;

    // The scroll offset (0,0 when not scrolled).
    QPoint ScrollPos() const;
    void SetScrollPos(const QPoint& pos);

protected:
    void wheelEvent(QWheelEvent* event) override;
    QRect ClientArea() const { return rect().marginsRemoved(inset_); }
    // The room the children ask for: what a scrolling container compares with its client area.
    virtual QSize ContentSize() const;
    // The area to lay the children out in: the client area, or, when scrolling, the whole
    // content shifted by the scroll position (the scroll bars are set up on the way).
    QRect LayoutArea();
    void PlaceFloat(Control* child);
    void PlaceFilling(Control* child, const QRect& area);
    static void Place(Control* child, const QRect& geometry);

    std::vector<Control*> items_;
    QMargins inset_;
    int childPadding_ = 0;

private:
    QScrollBar* Bar(Qt::Orientation orientation);
    bool wantV_ = false;
    bool wantH_ = false;
    QScrollBar* vbar_ = nullptr;
    QScrollBar* hbar_ = nullptr;
};

class VerticalLayout : public Container {
public:
    using Container::Container;
    void Arrange() override;

protected:
    QSize ContentSize() const override;
};

class HorizontalLayout : public Container {
public:
    using Container::Container;
    void Arrange() override;

protected:
    QSize ContentSize() const override;
};

class TabLayout : public Container {
public:
    using Container::Container;
    // Shows page `index`; false when there is no such page.
    bool SelectItem(int index);
    int GetCurSel() const { return current_; }
    void SetAttribute(const QString& name, const QString& value) override;
    void Arrange() override;
    void DoInit() override;

private:
    int current_ = 0;
};

}  // namespace nimbus::skin
