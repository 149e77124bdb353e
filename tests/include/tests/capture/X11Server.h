#pragma once
// Whether this test executable runs on its own Xvfb server (see X11Server.cpp).

namespace nimbus::test {
bool HaveX11Server();
}  // namespace nimbus::test
