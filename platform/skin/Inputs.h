#pragma once
// Controls that wrap a Qt input widget: the single-line edit (length limit, digits only,
// password), the rich text box (read-only, word wrap, scroll bars) and the combo box.

#include <QString>

#include "platform/skin/Control.h"

class QComboBox;
class QLineEdit;
class QTextEdit;

namespace nimbus::skin {

class Edit : public Control {
public:
    explicit Edit(QWidget* parent = nullptr);
    void SetText(const std::wstring& text) override;
    std::wstring GetText() const override;
    void SetMaxChar(int count);
    int GetMaxChar() const;
    void SetNumberOnly(bool on);
    void SetReadOnly(bool on);
    void SetAttribute(const QString& name, const QString& value) override;
    QLineEdit* LineEdit() const { return edit_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void PaintText(QPainter& painter) override { (void)painter; }

private:
    void ApplyLook();
    QLineEdit* edit_;
};

class RichEdit : public Control {
public:
    explicit RichEdit(QWidget* parent = nullptr);
    // Shown as markup when `showhtml` is set, as plain text otherwise ("\n" breaks lines).
    void SetText(const std::wstring& text) override;
    std::wstring GetText() const override;
    void SetReadOnly(bool on);
    void SetAttribute(const QString& name, const QString& value) override;
    void DoInit() override;
    QTextEdit* TextEdit() const { return edit_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void PaintText(QPainter& painter) override { (void)painter; }

private:
    QTextEdit* edit_;
};

class Combo : public Control {
public:
    explicit Combo(QWidget* parent = nullptr);
    int GetCount() const;
    int GetCurSel() const;
    bool SelectItem(int index, bool notify = false);
    void AddItem(const std::wstring& text);
    void RemoveAll();
    std::wstring GetText() const override;
    void SetAttribute(const QString& name, const QString& value) override;
    void DoInit() override;
    QComboBox* ComboBox() const { return combo_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void PaintText(QPainter& painter) override { (void)painter; }

private:
    QComboBox* combo_;
    bool quiet_ = false;
};

}  // namespace nimbus::skin
