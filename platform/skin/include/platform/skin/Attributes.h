#pragma once
// Readers for the attribute values of layout files: numbers, "l,t,r,b" rectangles, "w,h"
// sizes, colours and booleans. A value that cannot be read gives the fallback, so a typo in a
// layout file shows as a default look, never as a crash.

#include <QColor>
#include <QMargins>
#include <QRect>
#include <QSize>
#include <QString>

namespace nimbus::skin {

int ParseInt(const QString& text, int fallback = 0);
bool ParseBool(const QString& text, bool fallback = false);
// "l,t,r,b" as margins (missing parts are 0).
QMargins ParseMargins(const QString& text);
// "l,t,r,b" as the rectangle from (l,t) to (r,b).
QRect ParseRect(const QString& text);
QSize ParseSize(const QString& text);
// "#rrggbb" or "#aarrggbb"; an invalid colour when unreadable.
QColor ParseColor(const QString& text);

}  // namespace nimbus::skin
