#pragma once
// Texts and states of the stock widgets a layout file builds, whatever their class: what the
// windows' code reads and changes on a control found by name.

#include <string>

class QListWidget;
class QWidget;

namespace nimbus::skin {

// The layout name (== objectName).
std::wstring NameOf(const QWidget* control);
// Labels and rich edits that show markup give back the markup as it was set.
std::wstring TextOf(const QWidget* control);
// Labels, buttons, options, edits, rich edits; markup is kept for controls that show it.
// The accessible name follows the text unless a tooltip names the control.
void SetTextOf(QWidget* control, const std::wstring& text);
void SetToolTipOf(QWidget* control, const std::wstring& tip);
std::wstring ToolTipOf(const QWidget* control);

// Options and check boxes. Selecting one option of a group deselects the others; every
// option whose state changed reports "selectchanged", as after a user's click.
bool IsSelected(const QWidget* control);
void Select(QWidget* control, bool selected = true);

// Shows an image description as the control's picture (a package name or a file on disk):
// pictures (labels) show it, buttons show it as their icon in its `dest`.
void SetBkImageOf(QWidget* control, const std::wstring& description);

// The layout's user data of a control.
std::wstring UserDataOf(const QWidget* control);
void SetUserDataOf(QWidget* control, const std::wstring& value);

// The first control named `name` below `root` (its direct children first, then deeper, in
// layout order); nullptr if none.
QWidget* FindControlIn(const QWidget* root, const std::wstring& name);

// Rows of a list (a list's rows are the widgets built from ListContainerElement). AddRow
// takes ownership and returns the row's index; -1 when `row` is null.
int AddRow(QListWidget* list, QWidget* row, int index = -1);
int RowCount(const QListWidget* list);
QWidget* RowAt(const QListWidget* list, int index);
int RowIndex(const QListWidget* list, const QWidget* row);
bool RemoveRow(QListWidget* list, int index);
void RemoveAllRows(QListWidget* list);

}  // namespace nimbus::skin
