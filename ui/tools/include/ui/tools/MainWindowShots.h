#pragma once
// Sample states of the main window's pages and of both menus, for the skin pictures.

#include <memory>

#include "platform/skin/Window.h"

namespace nimbus::shots {

enum class MainPage { Added, Recognizing, Result, History, Categories };
std::unique_ptr<skin::Window> MainWindowOn(MainPage page);
std::unique_ptr<skin::Window> MainMenu();
std::unique_ptr<skin::Window> TrayMenu();

}  // namespace nimbus::shots
