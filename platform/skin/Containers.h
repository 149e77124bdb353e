#pragma once
// Containers: a plain container (children fill it), vertical and horizontal layouts (fixed
// sizes first, the rest shared by the children without one), and the tab layout (one page
// shown at a time). Floating children are placed at their `pos` and take no room.

#include <vector>

#include "platform/skin/Control.h"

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

protected:
    QRect ClientArea() const { return rect().marginsRemoved(inset_); }
    void PlaceFloat(Control* child);
    void PlaceFilling(Control* child, const QRect& area);
    static void Place(Control* child, const QRect& geometry);

    std::vector<Control*> items_;
    QMargins inset_;
    int childPadding_ = 0;
};

class VerticalLayout : public Container {
public:
    using Container::Container;
    void Arrange() override;
};

class HorizontalLayout : public Container {
public:
    using Container::Container;
    void Arrange() override;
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
