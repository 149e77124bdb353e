#pragma once
// Sample states of the login window and of the logged-in account corner, for the skin pictures.

#include <memory>

#include "platform/skin/Window.h"

namespace nimbus::shots {

// Page: 0 SMS login with a prompt, 1 QR code counting down, 2 binding a phone.
std::unique_ptr<skin::Window> LoginWindow(int page);
// The main window with a user logged in: name and round avatar in its corner.
std::unique_ptr<skin::Window> LoggedInMainWindow();

}  // namespace nimbus::shots
