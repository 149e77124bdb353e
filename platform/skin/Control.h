#pragma once
// The base of every skin control: a QWidget that knows its layout attributes (fixed size,
// padding, floating position), draws its background, border, images and text with QPainter,
// and reports what happens to it as notifications to the window it lives in.

#include <QColor>
#include <QMargins>
#include <QRect>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <string>

class QTextDocument;

namespace nimbus::skin {

class Control;

// What a control reports: "click", "selectchanged", "dbclick", "textchanged", "itemselect",
// "return", "timer" (the toolkit's own), or any type a window sends itself with SendNotify.
struct Notification {
    std::wstring type;
    Control* sender = nullptr;
    std::uintptr_t wParam = 0;
    std::intptr_t lParam = 0;
};

// Where notifications go: the window hosting the control.
class NotifySink {
public:
    virtual void SendNotify(const Notification& notification) = 0;

protected:
    ~NotifySink() = default;
};

class Control : public QWidget {
public:
    explicit Control(QWidget* parent = nullptr);
    ~Control() override;

    std::wstring GetName() const;
    void SetName(const std::wstring& name);

    virtual void SetText(const std::wstring& text);
    virtual std::wstring GetText() const;
    void SetToolTip(const std::wstring& tip);
    std::wstring GetToolTip() const;

    // Own visibility (a hidden parent does not change it); the parent lays out again.
    void SetVisible(bool visible);
    bool IsVisible() const { return !isHidden(); }
    void SetEnabled(bool enabled);
    bool IsEnabled() const { return isEnabled(); }

    // Position in the window's client coordinates. SetPos makes the control float there.
    QRect GetPos() const;
    void SetPos(const QRect& windowRect);

    void SetBkImage(const std::wstring& description);
    std::wstring GetBkImage() const;
    void SetUserData(const std::wstring& value) { userData_ = value; }
    std::wstring GetUserData() const { return userData_; }

    // The control that contains this one, or nullptr at the root.
    Control* GetParent() const;

    int GetFixedWidth() const { return fixedWidth_; }
    int GetFixedHeight() const { return fixedHeight_; }
    void SetFixedWidth(int width);
    void SetFixedHeight(int height);
    QMargins GetPadding() const { return padding_; }
    void SetPadding(const QMargins& padding);
    bool IsFloat() const { return float_; }
    QRect FloatPos() const { return floatPos_; }

    // Applies one attribute of a layout file; unknown attributes are ignored.
    virtual void SetAttribute(const QString& name, const QString& value);
    // Lays out the children (containers); asks nothing of plain controls.
    virtual void Arrange() {}
    // Called once the control and its children are built.
    virtual void DoInit() {}

    // Sends a notification from this control to its window (nothing when detached).
    void Notify(const std::wstring& type, std::uintptr_t wParam = 0, std::intptr_t lParam = 0);

    // Text look.
    void SetTextColor(const QColor& color);
    void SetShowHtml(bool on);
    void SetFontId(int id);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

    virtual void PaintBackground(QPainter& painter);
    virtual void PaintStatusImage(QPainter& painter) { (void)painter; }
    virtual void PaintText(QPainter& painter);
    virtual void PaintBorder(QPainter& painter);
    virtual QColor CurrentTextColor() const;
    virtual QColor CurrentBkColor() const { return bkColor_; }
    // The parent container lays out again (after a size or visibility change).
    void RequestArrange();
    void InvalidateText();

    QString text_;
    QColor textColor_;
    QColor disabledTextColor_;
    QColor bkColor_;
    QColor borderColor_;
    int borderSize_ = 0;
    int borderRound_ = 0;
    QString bkImage_;
    int align_ = 0;  // Qt::Alignment of the text
    bool wordWrap_ = false;
    bool endEllipsis_ = false;
    bool showHtml_ = false;
    QMargins textPadding_;

private:
    std::wstring userData_;
    int fixedWidth_ = 0;
    int fixedHeight_ = 0;
    QMargins padding_;
    bool float_ = false;
    QRect floatPos_;
    std::unique_ptr<QTextDocument> document_;  // rich text, built when first drawn
};

// Every Control below `root` (depth first, in layout order) with that name; nullptr if none.
Control* FindControlIn(QWidget* root, const std::wstring& name);

}  // namespace nimbus::skin
