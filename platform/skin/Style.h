#pragma once
// The look of the Qt widgets the toolkit uses inside its controls (scroll bars), kept in one
// place so every scrolling control looks the same.

#include <QString>

namespace nimbus::skin {

// A slim, rounded scroll bar without arrow buttons, both orientations.
inline QString ScrollBarStyleSheet() {
    return QStringLiteral(
        "QScrollBar:vertical { background: transparent; width: 8px; margin: 2px 1px 2px 1px; }"
        "QScrollBar::handle:vertical { background: #c9ced6; border-radius: 3px; min-height: 24px; }"
        "QScrollBar:horizontal { background: transparent; height: 8px; margin: 1px 2px 1px 2px; }"
        "QScrollBar::handle:horizontal { background: #c9ced6; border-radius: 3px; min-width: 24px; }"
        "QScrollBar::handle:hover { background: #aab1bc; }"
        "QScrollBar::add-line, QScrollBar::sub-line { width: 0px; height: 0px; }"
        "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }");
}

inline constexpr int kScrollBarSize = 8;

}  // namespace nimbus::skin
