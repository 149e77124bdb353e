#pragma once
// The list: rows (usually built from a layout file with the Builder) stacked from the top in
// a vertically scrolling area. A row is a ListElement: a horizontal layout that reports
// "dbclick" when double-clicked and "itemclick" when clicked.

#include "platform/skin/Containers.h"

class QScrollArea;

namespace nimbus::skin {

class ListElement : public HorizontalLayout {
public:
    explicit ListElement(QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    QColor CurrentBkColor() const override;
    void SetAttribute(const QString& name, const QString& value) override;

private:
    bool hot_ = false;
    QColor hotBkColor_;
};

class List : public Control {
public:
    explicit List(QWidget* parent = nullptr);

    int GetCount() const;
    Control* GetItemAt(int index) const;
    int GetItemIndex(Control* item) const;
    // Takes ownership of the row.
    bool Add(Control* item);
    bool AddAt(Control* item, int index);
    // Remove and delete rows.
    bool Remove(Control* item);
    bool RemoveAt(int index);
    void RemoveAll();

    void SetAttribute(const QString& name, const QString& value) override;
    void Arrange() override;

private:
    void Relayout();
    QScrollArea* area_;
    VerticalLayout* body_;
    int itemHeight_ = 0;
};

}  // namespace nimbus::skin
