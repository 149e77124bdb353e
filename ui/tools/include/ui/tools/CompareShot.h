#pragma once
// The compare window for the skin pictures: a job over a drawn page of text, recognised by
// a stand-in engine that gives the drawn lines and their boxes, with the second line under
// the caret.

#include <memory>

#include "platform/skin/Window.h"

namespace nimbus {

std::unique_ptr<skin::Window> MakeCompareShot();

}  // namespace nimbus
