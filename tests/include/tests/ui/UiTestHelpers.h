#pragma once
// Finding the skin window that a helper (ShowMessageBox, ShowTip) opened by itself.

#include <QApplication>
#include <QWidget>
#include <string>

#include "platform/skin/ControlText.h"

namespace nimbus::test {

// The visible top-level window holding a control of that name.
inline QWidget* FindInShownWindow(const std::wstring& name) {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->isVisible()) {
            if (QWidget* control = skin::FindControlIn(top, name)) {
                return control;
            }
        }
    }
    return nullptr;
}

}  // namespace nimbus::test
