#pragma once
// The desktop through the desktop portal (org.freedesktop.portal.Screenshot), where programs
// cannot read the screen themselves (Wayland). The call is non-interactive; the portal answers
// with a Response signal on a request object, which is awaited for a bounded time while the
// event loop keeps running.

#include <QDBusConnection>
#include <QImage>
#include <QString>
#include <string>

namespace nimbus::capture {

struct PortalPicture {
    QImage picture;        // null on failure
    std::wstring failure;  // why, for the user; empty on success
};

// The request object the portal will answer on, for a connection's unique name and a token.
QString PortalRequestPath(const QString& uniqueName, const QString& token);

PortalPicture PortalScreenshot(QDBusConnection bus, int timeoutMs = 30000);

}  // namespace nimbus::capture
