#pragma once
// A loopback port that never answers, for transfers that must fail or stall: bound, so
// nobody else can take it while the test runs, and either not listening (connecting is
// refused) or listening without ever accepting (the kernel completes the connection, the
// request goes out, and no byte comes back).

#include <string>

namespace nimbus::test {

class SilentPort {
public:
    enum class Mode { Refuse, Stall };
    explicit SilentPort(Mode mode);
    ~SilentPort();
    SilentPort(const SilentPort&) = delete;
    SilentPort& operator=(const SilentPort&) = delete;

    // False when the socket could not be set up; the port is then 0.
    bool Ready() const { return port_ != 0; }
    int Port() const { return port_; }
    // "127.0.0.1:port"
    std::string HostAndPort() const { return "127.0.0.1:" + std::to_string(port_); }

private:
    int socket_ = -1;
    int port_ = 0;
};

}  // namespace nimbus::test
