#pragma once
// The open-file and folder dialogs.

#include <string>
#include <utility>
#include <vector>

class QWidget;

namespace nimbus {

// (label, patterns) pairs, patterns separated by ";" ("*.png;*.jpg").
using FileFilters = std::vector<std::pair<std::wstring, std::wstring>>;

// Appends the full paths of the chosen files to `out` (which is not cleared); nothing on
// cancel. Patterns match in any letter case, so "*.png" also offers "SCAN.PNG".
void SelectOpenFiles(std::vector<std::wstring>& out, const FileFilters& filters, QWidget* owner, bool multi);

// The chosen folder's full path (titled "选择保存路径"), or an empty string on cancel.
std::wstring SelectFolder(QWidget* owner);

}  // namespace nimbus
