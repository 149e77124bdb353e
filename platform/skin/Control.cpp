/*
 * Implements the base skin control: attribute parsing into fields, helpers that translate between
 * window and parent coordinates, and a paint pass that draws the background, status image, text
 * and border in that order. Setters that change layout call RequestArrange, so the nearest Control
 * ancestor lays out again; setters that only change looks just repaint. Rich text is cached in a
 * QTextDocument, which InvalidateText and resizeEvent drop so that PaintText rebuilds it on the
 * next paint. Notifications walk up the parent chain to the first NotifySink.
 */
#include "platform/skin/Control.h"

#include <QAbstractTextDocumentLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextDocument>
#include <QTextOption>

#include "platform/skin/Attributes.h"
#include "platform/skin/Fonts.h"
#include "platform/skin/Image.h"
#include "platform/skin/Markup.h"

namespace nimbus::skin {

namespace {

// Changes only one axis of the alignment and keeps the other axis's bits; an unknown value falls
// back to VCenter or Left. For example, current AlignLeft|AlignVCenter with valign "bottom" gives
// AlignLeft|AlignBottom.
int ParseAlign(const QString& value, int current, bool vertical) {
    int horizontalMask = Qt::AlignHorizontal_Mask;
    int verticalMask = Qt::AlignVertical_Mask;
    if (vertical) {
        int v = value == QLatin1String("top")      ? Qt::AlignTop
                : value == QLatin1String("bottom") ? Qt::AlignBottom
                                                   : Qt::AlignVCenter;
        return (current & horizontalMask) | v;
    }
    int h = value == QLatin1String("center")  ? Qt::AlignHCenter
            : value == QLatin1String("right") ? Qt::AlignRight
                                              : Qt::AlignLeft;
    return (current & verticalMask) | h;
}

}  // namespace

Control::Control(QWidget* parent) : QWidget(parent), align_(Qt::AlignLeft | Qt::AlignVCenter) {
    setFont(FontTable::Instance().Default());
    // Moves reach the window through the controls (see mouseMoveEvent there).
    setMouseTracking(true);
}

Control::~Control() = default;

std::wstring Control::GetName() const {
    return objectName().toStdWString();
}

void Control::SetName(const std::wstring& name) {
    setObjectName(QString::fromStdWString(name));
}

void Control::SetText(const std::wstring& text) {
    text_ = QString::fromStdWString(text);
    InvalidateText();
}

std::wstring Control::GetText() const {
    return text_.toStdWString();
}

void Control::SetToolTip(const std::wstring& tip) {
    setToolTip(QString::fromStdWString(tip));
}

std::wstring Control::GetToolTip() const {
    return toolTip().toStdWString();
}

void Control::SetVisible(bool visible) {
    // Compares with the control's own hidden flag, so an unchanged value neither toggles the
    // widget nor makes the parent lay out again.
    if (visible == !isHidden()) {
        return;
    }
    setVisible(visible);
    RequestArrange();
}

void Control::SetEnabled(bool enabled) {
    setEnabled(enabled);
    update();
}

QRect Control::GetPos() const {
    QWidget* top = window();
    // A top-level control is its own window, so its position is just its local rect at (0,0).
    if (top == this) {
        return rect();
    }
    return QRect(mapTo(top, QPoint(0, 0)), size());
}

void Control::SetPos(const QRect& windowRect) {
    QRect local = windowRect;
    // The stored rect is in parent coordinates, so the parent's origin in the window is
    // subtracted: with the parent at (10,20) in the window, a window rect at (50,60) becomes
    // (40,40).
    if (QWidget* parent = parentWidget(); parent && window() != this) {
        QPoint origin = parent->mapTo(window(), QPoint(0, 0));
        local.translate(-origin);
    }
    // Marking the control floating keeps floatPos_ in step with the geometry, so its container
    // places it there again on the next layout; Arrange then lays out this control's own children
    // at the new size.
    float_ = true;
    floatPos_ = local;
    setGeometry(local);
    Arrange();
}

void Control::SetBkImage(const std::wstring& description) {
    bkImage_ = QString::fromStdWString(description);
    update();
}

std::wstring Control::GetBkImage() const {
    return bkImage_.toStdWString();
}

Control* Control::GetParent() const {
    // Skips any plain QWidgets in between and returns the nearest ancestor that is a Control.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        if (auto* control = dynamic_cast<Control*>(w)) {
            return control;
        }
    }
    return nullptr;
}

void Control::SetFixedWidth(int width) {
    fixedWidth_ = std::max(0, width);
    RequestArrange();
}

void Control::SetFixedHeight(int height) {
    fixedHeight_ = std::max(0, height);
    RequestArrange();
}

void Control::SetPadding(const QMargins& padding) {
    padding_ = padding;
    RequestArrange();
}

void Control::SetTextColor(const QColor& color) {
    textColor_ = color;
    update();
}

void Control::SetShowHtml(bool on) {
    showHtml_ = on;
    InvalidateText();
}

void Control::SetFontId(int id) {
    setFont(FontTable::Instance().Get(id));
    InvalidateText();
}

// Writes fields directly and, unlike the Set* methods, neither asks the parent to lay out again
// nor repaints; only text and font drop the cached rich text.
void Control::SetAttribute(const QString& name, const QString& value) {
    if (name == QLatin1String("name")) {
        setObjectName(value);
    } else if (name == QLatin1String("text")) {
        text_ = value;
        InvalidateText();
    } else if (name == QLatin1String("tooltip")) {
        setToolTip(value);
    } else if (name == QLatin1String("width")) {
        // Negative sizes are clamped to 0, the same rule that SetFixedWidth and SetFixedHeight
        // apply.
        fixedWidth_ = std::max(0, ParseInt(value));
    } else if (name == QLatin1String("height")) {
        fixedHeight_ = std::max(0, ParseInt(value));
    } else if (name == QLatin1String("padding")) {
        padding_ = ParseMargins(value);
    } else if (name == QLatin1String("float")) {
        float_ = ParseBool(value);
    } else if (name == QLatin1String("pos")) {
        floatPos_ = ParseRect(value);
    } else if (name == QLatin1String("visible")) {
        // Only hiding is recorded here: showing a control that has no parent yet would open
        // it as a window of its own. Its container shows it when it is added.
        if (!ParseBool(value, true)) {
            setVisible(false);
        }
    } else if (name == QLatin1String("enabled")) {
        setEnabled(ParseBool(value, true));
    } else if (name == QLatin1String("userdata")) {
        userData_ = value.toStdWString();
    } else if (name == QLatin1String("bkcolor")) {
        bkColor_ = ParseColor(value);
    } else if (name == QLatin1String("bordercolor")) {
        borderColor_ = ParseColor(value);
    } else if (name == QLatin1String("bordersize")) {
        borderSize_ = ParseInt(value);
    } else if (name == QLatin1String("borderround")) {
        borderRound_ = ParseInt(value);
    } else if (name == QLatin1String("bkimage")) {
        bkImage_ = value;
    } else if (name == QLatin1String("font")) {
        SetFontId(ParseInt(value));
    } else if (name == QLatin1String("textcolor")) {
        textColor_ = ParseColor(value);
    } else if (name == QLatin1String("disabledtextcolor")) {
        disabledTextColor_ = ParseColor(value);
    } else if (name == QLatin1String("align")) {
        align_ = ParseAlign(value, align_, false);
    } else if (name == QLatin1String("valign")) {
        align_ = ParseAlign(value, align_, true);
    } else if (name == QLatin1String("wordwrap")) {
        wordWrap_ = ParseBool(value);
    } else if (name == QLatin1String("endellipsis")) {
        endEllipsis_ = ParseBool(value);
    } else if (name == QLatin1String("showhtml")) {
        showHtml_ = ParseBool(value);
    } else if (name == QLatin1String("textpadding")) {
        textPadding_ = ParseMargins(value);
    } else if (name == QLatin1String("cursor") && value == QLatin1String("hand")) {
        setCursor(Qt::PointingHandCursor);
    }
}

void Control::Notify(const std::wstring& type, std::uintptr_t wParam, std::intptr_t lParam) {
    // The walk starts at the control itself, so a control that is also a NotifySink receives its
    // own notifications; only the first sink found is told.
    for (QWidget* w = this; w; w = w->parentWidget()) {
        if (auto* sink = dynamic_cast<NotifySink*>(w)) {
            sink->SendNotify(Notification{type, this, wParam, lParam});
            return;
        }
    }
}

void Control::RequestArrange() {
    // The parent lays out first; this control then repaints even when it has no Control parent.
    if (Control* parent = GetParent()) {
        parent->Arrange();
    }
    update();
}

void Control::InvalidateText() {
    // Dropping the cached document makes PaintText build it again from the current text, font,
    // alignment and colour.
    document_.reset();
    update();
}

void Control::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The document's text width was fixed when it was built, so a new size needs a rebuild;
    // Arrange then lays out the children at the new size.
    document_.reset();
    Arrange();
}

void Control::mousePressEvent(QMouseEvent* event) {
    // Plain controls let the press through, so the window's caption area can drag.
    event->ignore();
}

void Control::paintEvent(QPaintEvent* event) {
    (void)event;
    QPainter painter(this);
    // The border is painted last, so it sits on top of the background, the image and the text.
    PaintBackground(painter);
    PaintStatusImage(painter);
    PaintText(painter);
    PaintBorder(painter);
}

void Control::PaintBackground(QPainter& painter) {
    QColor color = CurrentBkColor();
    if (color.isValid() && color.alpha() > 0) {
        if (borderRound_ > 0) {
            painter.setRenderHint(QPainter::Antialiasing, true);
            QPainterPath path;
            // The half-pixel inset keeps the antialiased rounded edge inside the widget rect.
            path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), borderRound_, borderRound_);
            painter.fillPath(path, color);
            painter.setRenderHint(QPainter::Antialiasing, false);
        } else {
            painter.fillRect(rect(), color);
        }
    }
    DrawImage(painter, rect(), bkImage_);
}

void Control::PaintBorder(QPainter& painter) {
    if (borderSize_ <= 0 || !borderColor_.isValid()) {
        return;
    }
    QPen pen(borderColor_, borderSize_);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // A pen strokes centred on the path, so the frame is inset by half the pen width to keep the
    // whole border inside the rect: a size of 2 insets the frame by 1 on each side.
    qreal half = borderSize_ / 2.0;
    QRectF frame = QRectF(rect()).adjusted(half, half, -half, -half);
    if (borderRound_ > 0) {
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.drawRoundedRect(frame, borderRound_, borderRound_);
    } else {
        painter.drawRect(frame);
    }
}

QColor Control::CurrentTextColor() const {
    // The disabled colour applies only when one was set; otherwise a disabled control keeps its
    // normal text colour, and with no colour set at all a fixed dark grey is used.
    if (!isEnabled() && disabledTextColor_.isValid()) {
        return disabledTextColor_;
    }
    return textColor_.isValid() ? textColor_ : QColor(0x33, 0x33, 0x33);
}

void Control::PaintText(QPainter& painter) {
    if (text_.isEmpty()) {
        return;
    }
    QRect area = rect().marginsRemoved(textPadding_);
    if (area.width() <= 0 || area.height() <= 0) {
        return;
    }
    QColor color = CurrentTextColor();
    if (showHtml_) {
        // The document is built once and reused until InvalidateText or a resize drops it; its
        // text width is the area width, so wrapping matches the padded area.
        if (!document_) {
            document_ = std::make_unique<QTextDocument>();
            document_->setDocumentMargin(0);
            document_->setDefaultFont(font());
            // QTextDocument takes only the horizontal part of the alignment; vertical placement is
            // worked out below.
            QTextOption option(static_cast<Qt::Alignment>(align_ & Qt::AlignHorizontal_Mask));
            option.setWrapMode(wordWrap_ ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
            document_->setDefaultTextOption(option);
            document_->setDefaultStyleSheet(QStringLiteral("body { color: %1; }").arg(color.name()));
            document_->setHtml(QStringLiteral("<body>") + MarkupToRichText(text_) +
                               QStringLiteral("</body>"));
            document_->setTextWidth(area.width());
        }
        qreal height = document_->size().height();
        qreal top = area.top();
        // Example: a 40-high area with a 20-high document and VCenter moves the top down by 10; a
        // 60-high document would give -10, which the max below clamps, so long text starts at the
        // top and is clipped at the bottom.
        if (align_ & Qt::AlignVCenter) {
            top += (area.height() - height) / 2;
        } else if (align_ & Qt::AlignBottom) {
            top += area.height() - height;
        }
        painter.save();
        painter.translate(area.left(), std::max<qreal>(area.top(), top));
        QAbstractTextDocumentLayout::PaintContext context;
        context.palette.setColor(QPalette::Text, color);
        context.clip = QRectF(0, 0, area.width(), area.height());
        // Both the painter and the layout's paint context are clipped to the text area, so nothing
        // is drawn outside it.
        painter.setClipRect(context.clip);
        document_->documentLayout()->draw(&painter, context);
        painter.restore();
        return;
    }
    painter.setPen(color);
    painter.setFont(font());
    int flags = align_;
    // Wrapped text is drawn whole within the area; endellipsis applies only to single-line text.
    if (wordWrap_) {
        flags |= Qt::TextWordWrap;
        painter.drawText(area, flags, text_);
        return;
    }
    QString shown = text_;
    if (endEllipsis_) {
        // Shortens the text at the right with an ellipsis so that it fits the area width; the
        // stored text_ stays unchanged.
        shown = painter.fontMetrics().elidedText(text_, Qt::ElideRight, area.width());
    }
    painter.drawText(area, flags | Qt::TextSingleLine, shown);
}

Control* FindControlIn(QWidget* root, const std::wstring& name) {
    if (!root) {
        return nullptr;
    }
    QString wanted = QString::fromStdWString(name);
    // Direct children are checked before any descendant, so a named child wins over a deeper
    // control with the same name; widgets that are not Controls are never returned, but they are
    // still searched.
    for (QObject* child : root->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (!widget) {
            continue;
        }
        if (auto* control = dynamic_cast<Control*>(widget); control && control->objectName() == wanted) {
            return control;
        }
    }
    for (QObject* child : root->children()) {
        // Plain Qt widgets (a list's scroll area) may hold controls too.
        if (auto* widget = qobject_cast<QWidget*>(child)) {
            if (Control* found = FindControlIn(widget, name)) {
                return found;
            }
        }
    }
    return nullptr;
}

}  // namespace nimbus::skin
