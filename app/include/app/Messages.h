#pragma once
// The table of custom window messages for the application shell. The values live with the
// platform layer (platform/Messages.h), so console receivers and workers that do not link
// the windows share the very same numbers.

#include "platform/Messages.h"
