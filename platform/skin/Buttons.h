#pragma once
// Labels, buttons and options.
//
// A button draws one of its state images (normal, hot, pushed, disabled; each an image
// description) and state colours, and reports "click" when the mouse is released over it.
// An option is a button that stays selected: options sharing a `group` in one window exclude
// each other; an option without a group toggles. Selecting reports "selectchanged" for
// every option whose state changed, after the "click".

#include "platform/skin/Control.h"

namespace nimbus::skin {

class Label : public Control {
public:
    using Control::Control;
};

class Button : public Label {
public:
    explicit Button(QWidget* parent = nullptr);
    void SetAttribute(const QString& name, const QString& value) override;
    // As if the user had clicked it.
    virtual void Activate();

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void PaintStatusImage(QPainter& painter) override;
    QColor CurrentTextColor() const override;
    QColor CurrentBkColor() const override;
    bool hot_ = false;
    bool pushed_ = false;

    QString normalImage_, hotImage_, pushedImage_, disabledImage_, foreImage_;
    QColor hotBkColor_, pushedBkColor_, disabledBkColor_;
    QColor hotTextColor_, pushedTextColor_;
};

class Option : public Button {
public:
    using Button::Button;
    bool IsSelected() const { return selected_; }
    // Changes the state; with `notify`, every option whose state changed reports it.
    void Selected(bool selected, bool notify = true);
    QString Group() const { return group_; }
    void SetAttribute(const QString& name, const QString& value) override;
    void Activate() override;

protected:
    void PaintStatusImage(QPainter& painter) override;
    QColor CurrentTextColor() const override;
    QColor CurrentBkColor() const override;

private:
    bool selected_ = false;
    QString group_;
    QString selectedImage_, selectedHotImage_;
    QColor selectedBkColor_, selectedTextColor_;
};

}  // namespace nimbus::skin
