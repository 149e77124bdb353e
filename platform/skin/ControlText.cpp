/*
 * Gives plain Qt widgets (labels, buttons, line and text edits, combo boxes, list widgets) the
 * name, text, tooltip, user data, selection and image calls that skin controls offer, and keeps
 * the extra state in dynamic properties on each widget. When a widget's skinMarkup property is
 * true, SetTextOf stores the text as markup so TextOf returns it as it was set, and the plain form
 * names the widget for accessibility. List rows are widgets hosted in QListWidget items, added and
 * removed by index. NotifyFrom hands events to the nearest NotifySink up the parent chain.
 */
#include "platform/skin/ControlText.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QStringList>
#include <QTextEdit>
#include <QVariant>
#include <vector>

#include "platform/skin/Image.h"
#include "platform/skin/Markup.h"
#include "platform/skin/Notify.h"
#include "platform/skin/Widgets.h"

namespace nimbus::skin {

namespace {

constexpr char kShowsMarkup[] = "skinMarkup";  // bool: the control shows inline markup
constexpr char kMarkupText[] = "skinText";     // QString: the markup as set
constexpr char kUserData[] = "skinUserData";

// The accessible name follows the text, unless a tooltip already names the control.
void NameAfterText(QWidget* control, const QString& plain) {
    if (control->toolTip().isEmpty()) {
        control->setAccessibleName(plain);
    }
}

}  // namespace

std::wstring NameOf(const QWidget* control) {
    return control ? control->objectName().toStdWString() : std::wstring();
}

std::wstring TextOf(const QWidget* control) {
    if (!control) {
        return {};
    }
    // A markup widget returns the markup as it was set, not the rich or plain text it shows.
    if (control->property(kShowsMarkup).toBool()) {
        return control->property(kMarkupText).toString().toStdWString();
    }
    // An ElidedLabel answers with FullText; a widget of any type not listed here gives an empty
    // string.
    if (auto* elided = dynamic_cast<const ElidedLabel*>(control)) {
        return elided->FullText().toStdWString();
    }
    if (auto* label = qobject_cast<const QLabel*>(control)) {
        return label->text().toStdWString();
    }
    if (auto* button = qobject_cast<const QAbstractButton*>(control)) {
        return button->text().toStdWString();
    }
    if (auto* edit = qobject_cast<const QLineEdit*>(control)) {
        return edit->text().toStdWString();
    }
    if (auto* rich = qobject_cast<const QTextEdit*>(control)) {
        return rich->toPlainText().toStdWString();
    }
    if (auto* combo = qobject_cast<const QComboBox*>(control)) {
        return combo->currentText().toStdWString();
    }
    return {};
}

void SetTextOf(QWidget* control, const std::wstring& text) {
    if (!control) {
        return;
    }
    QString value = QString::fromStdWString(text);
    bool markup = control->property(kShowsMarkup).toBool();
    // The markup is kept in a property so that TextOf can return it, while the plain form below
    // feeds the accessible name.
    if (markup) {
        control->setProperty(kMarkupText, value);
    }
    QString plain = markup ? MarkupToPlainText(value) : value;
    if (auto* elided = dynamic_cast<ElidedLabel*>(control)) {
        elided->SetFullText(value);
    } else if (auto* label = qobject_cast<QLabel*>(control)) {
        // Labels render markup as rich text; the ElidedLabel branch above receives the value
        // unconverted.
        label->setText(markup ? MarkupToRichText(value) : value);
    } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        button->setText(value);
    } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        edit->setText(value);
    } else if (auto* rich = qobject_cast<QTextEdit*>(control)) {
        if (markup) {
            rich->setHtml(MarkupToRichText(value));
        } else {
            rich->setPlainText(value);
        }
        if (!rich->isReadOnly()) {
            return;  // what is typed into an edit does not rename it
        }
    } else {
        return;
    }
    // Line edits never take their text as their accessible name; labels, buttons and read-only
    // text edits do, through NameAfterText.
    if (!qobject_cast<QLineEdit*>(control)) {
        NameAfterText(control, plain);
    }
}

void SetToolTipOf(QWidget* control, const std::wstring& tip) {
    if (!control) {
        return;
    }
    QString value = QString::fromStdWString(tip);
    control->setToolTip(value);
    // A non-empty tip becomes the accessible name; an empty tip clears the tooltip but leaves the
    // old name in place.
    if (!value.isEmpty()) {
        control->setAccessibleName(value);
    }
}

std::wstring ToolTipOf(const QWidget* control) {
    return control ? control->toolTip().toStdWString() : std::wstring();
}

bool IsSelected(const QWidget* control) {
    auto* button = qobject_cast<const QAbstractButton*>(control);
    // Only checkable buttons count; any other widget, or null, is never selected.
    return button && button->isCheckable() && button->isChecked();
}

void Select(QWidget* control, bool selected) {
    auto* button = qobject_cast<QAbstractButton*>(control);
    // Does nothing for widgets that are not buttons, for non-checkable buttons, and when the
    // button is already in the requested state.
    if (!button || !button->isCheckable() || button->isChecked() == selected) {
        return;
    }
    QButtonGroup* group = button->group();
    if (!selected && group && group->exclusive()) {
        // An exclusive group refuses to leave none checked; the window asked for it.
        group->setExclusive(false);
        button->setChecked(false);
        group->setExclusive(true);
        return;
    }
    button->setChecked(selected);
}

namespace {

// A button's picture, changed at run time (an account picture): shown as its icon, in
// `dest` or over the whole button, in place of the image its layout gave it.
void SetButtonPicture(QAbstractButton* button, const std::wstring& description) {
    // The description is kept in skinBkImage; an empty description leaves the button with no icon.
    button->setProperty("skinBkImage", QString::fromStdWString(description));
    ImageDesc desc = ParseImageDesc(QString::fromStdWString(description));
    QPixmap pixmap =
        desc.IsEmpty() ? QPixmap() : ImageCache::Instance().Get(desc.file, button->devicePixelRatioF());
    button->setIcon(pixmap.isNull() ? QIcon() : QIcon(pixmap));
    // Without a dest rect, the icon is sized to the whole button as it is at the time of the call.
    button->setIconSize(desc.dest.isNull() ? button->size() : desc.dest.size());
    // The button's look is a sheet of its own: rules with the same selectors, added after
    // it, take the layout's images away in every state.
    QVariant look = button->property("skinLook");
    // The layout's own style sheet is saved on the first call, so every later call appends to that
    // sheet and not to one already extended.
    if (!look.isValid()) {
        look = button->styleSheet();
        button->setProperty("skinLook", look);
    }
    QString id = button->property("skinid").toString();
    // With a skinid, the rules target only this button; for example, id "avatar" gives
    // *[skinid="avatar"]:hover. Without one, * matches the button and every widget inside it.
    QString self = id.isEmpty() ? QStringLiteral("*") : QStringLiteral("*[skinid=\"%1\"]").arg(id);
    QStringList states;
    for (const char* state : {"", ":hover", ":pressed", ":disabled", ":checked", ":checked:hover"}) {
        states << self + QLatin1String(state);
    }
    // border-image: none for every listed state removes the layout's images; padding drops to 0
    // when the button has no text, and otherwise only on the left.
    button->setStyleSheet(look.toString() + QStringLiteral("\n%1 { border-image: none; }\n%2 { %3 }\n")
                                                .arg(states.join(QStringLiteral(", ")), self,
                                                     button->text().isEmpty()
                                                         ? QStringLiteral("padding: 0px;")
                                                         : QStringLiteral("padding-left: 0px;")));
}

}  // namespace

void SetBkImageOf(QWidget* control, const std::wstring& description) {
    // Buttons show the picture as an icon and labels as a scaled pixmap; other widgets are
    // ignored.
    if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        SetButtonPicture(button, description);
        return;
    }
    auto* label = qobject_cast<QLabel*>(control);
    if (!label) {
        return;
    }
    label->setProperty("skinBkImage", QString::fromStdWString(description));
    ImageDesc desc = ParseImageDesc(QString::fromStdWString(description));
    if (desc.IsEmpty()) {
        label->setPixmap(QPixmap());
        return;
    }
    QPixmap pixmap = ImageCache::Instance().Get(desc.file, label->devicePixelRatioF());
    if (!desc.source.isNull() && !pixmap.isNull()) {
        // source is given in logical pixels, so it is scaled by the pixmap's device pixel ratio:
        // source (0,0,20,20) at ratio 2 cuts (0,0,40,40), and restoring the ratio keeps the result
        // 20x20 logical.
        qreal scale = pixmap.devicePixelRatio();
        QRect cut(QPoint(qRound(desc.source.left() * scale), qRound(desc.source.top() * scale)),
                  QSize(qRound(desc.source.width() * scale), qRound(desc.source.height() * scale)));
        pixmap = pixmap.copy(cut);
        pixmap.setDevicePixelRatio(scale);
    }
    if (!desc.dest.isNull()) {
        // dest becomes contents margins worked out from the label's current size: a 100x50 label
        // with dest from (10,10) to (29,29) gets a right margin of 100-29-1=70 and a bottom margin
        // of 50-29-1=20, leaving a 20x20 area.
        QSize size = label->size();
        label->setContentsMargins(desc.dest.left(), desc.dest.top(),
                                  std::max(0, size.width() - desc.dest.right() - 1),
                                  std::max(0, size.height() - desc.dest.bottom() - 1));
    }
    // Scaled contents stretch the pixmap to fill the area left inside the margins.
    label->setScaledContents(true);
    label->setPixmap(pixmap);
}

std::wstring UserDataOf(const QWidget* control) {
    return control ? control->property(kUserData).toString().toStdWString() : std::wstring();
}

void SetUserDataOf(QWidget* control, const std::wstring& value) {
    if (control) {
        control->setProperty(kUserData, QString::fromStdWString(value));
    }
}

QWidget* FindControlIn(const QWidget* root, const std::wstring& name) {
    if (!root) {
        return nullptr;
    }
    QString wanted = QString::fromStdWString(name);
    const QObjectList& children = root->children();
    for (QObject* child : children) {
        // Unlike the Control-only search, any widget with a matching name is returned; direct
        // children are checked before any grandchild.
        if (child->isWidgetType() && child->objectName() == wanted) {
            return static_cast<QWidget*>(child);
        }
    }
    for (QObject* child : children) {
        if (child->isWidgetType()) {
            if (QWidget* found = FindControlIn(static_cast<QWidget*>(child), name)) {
                return found;
            }
        }
    }
    return nullptr;
}

int AddRow(QListWidget* list, QWidget* row, int index) {
    if (!list || !row) {
        return -1;
    }
    int count = list->count();
    // An out-of-range index, negative ones included, appends the row.
    if (index < 0 || index > count) {
        index = count;
    }
    auto* item = new QListWidgetItem;
    // A row whose minimum and maximum heights are equal keeps that height; otherwise the list's
    // skinItemHeight property, and failing that the row's size hint, gives the item height.
    int height = row->minimumHeight() == row->maximumHeight() ? row->maximumHeight() : 0;
    if (height <= 0) {
        height = list->property("skinItemHeight").toInt();
    }
    item->setSizeHint(QSize(0, height > 0 ? height : row->sizeHint().height()));
    list->insertItem(index, item);
    list->setItemWidget(item, row);
    // Returns the index actually used, which differs from the argument when it was out of range;
    // -1 comes back only for a null list or row.
    return index;
}

int RowCount(const QListWidget* list) {
    return list ? list->count() : 0;
}

QWidget* RowAt(const QListWidget* list, int index) {
    if (!list || index < 0 || index >= list->count()) {
        return nullptr;
    }
    return list->itemWidget(list->item(index));
}

int RowIndex(const QListWidget* list, const QWidget* row) {
    for (int i = 0; list && row && i < list->count(); ++i) {
        if (list->itemWidget(list->item(i)) == row) {
            return i;
        }
    }
    return -1;
}

bool RemoveRow(QListWidget* list, int index) {
    if (!list || index < 0 || index >= list->count()) {
        return false;
    }
    QListWidgetItem* item = list->item(index);
    // Both the row widget and its list item are deleted.
    if (QWidget* row = list->itemWidget(item)) {
        list->removeItemWidget(item);
        delete row;
    }
    delete list->takeItem(index);
    return true;
}

void RemoveAllRows(QListWidget* list) {
    // Removes from the last row down, so each removal leaves the indices of the remaining rows
    // unchanged; a null list has no rows, so the loop stops at once.
    while (RowCount(list) > 0) {
        RemoveRow(list, RowCount(list) - 1);
    }
}

void NotifyFrom(QWidget* sender, const std::wstring& type, std::uintptr_t wParam, std::intptr_t lParam) {
    // The search includes the sender itself and stops at the first NotifySink; with no sink in the
    // chain, the notification is dropped.
    for (QWidget* w = sender; w; w = w->parentWidget()) {
        if (auto* sink = dynamic_cast<NotifySink*>(w)) {
            sink->SendNotify(Notification{type, sender, wParam, lParam});
            return;
        }
    }
}

}  // namespace nimbus::skin
