#pragma once
// A test window for service replies: a stand-in service on 127.0.0.1 that the requests go
// to, and a message loop whose registered handle collects copies of what is posted to it.

#include <stdlib.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <NetWork/Http.h>
#include <gtest/gtest.h>

#include "platform/MessageLoop.h"
#include "platform/Messages.h"
#include "service/HttpAction.h"
#include "tests/standins/ServiceStandin.h"

namespace nimbus::test {

inline constexpr std::chrono::milliseconds kPatience = std::chrono::seconds(20);

// One posted message, with a copy of its payload (the payload itself is released by the
// handle table once the handler returns).
struct Received {
    unsigned message = 0;
    std::intptr_t lParam = 0;
    std::optional<std::string> savedPath;               // WM_DOWNLOAD_DONE
    std::optional<service::DownloadProgress> progress;  // WM_DOWNLOAD_PROGRESS
    std::optional<Http::Response> response;             // every reply
};

class ServiceTest : public ::testing::Test {
protected:
    static constexpr const char* kToken = "TSTK9Q2W7E4R1Y6U";

    void SetUp() override {
        setenv("NIMBUS_SERVICE_HOST", standin.Host().c_str(), 1);
        setenv("NIMBUS_SERVICE_TOKEN", kToken, 1);
    }

    platform::WindowHandle Window() const { return window->Handle(); }

    // Runs the loop until the predicate holds (false after a generous time-out).
    bool RunUntil(const std::function<bool()>& done) { return loop.RunUntil(done, kPatience); }

    bool RunUntilReceived(unsigned message) {
        return RunUntil([&] { return Count(message) > 0; });
    }

    std::size_t Count(unsigned message) const {
        std::size_t count = 0;
        for (const Received& one : received) {
            count += one.message == message ? 1 : 0;
        }
        return count;
    }

    // The first message of the kind; a test failure (and an empty record) when there is none.
    const Received& First(unsigned message) const {
        for (const Received& one : received) {
            if (one.message == message) {
                return one;
            }
        }
        ADD_FAILURE() << "message " << message << " was not posted";
        static const Received none;
        return none;
    }

    // Waits until the dispatcher has handled one more transfer of the kind than `before`,
    // then runs what it posted meanwhile.
    bool WaitHandled(service::ServiceKind kind, std::uint64_t before) {
        bool handled = service::HttpAction::GetInstance().WaitForHandled(kind, before + 1, kPatience);
        loop.RunPending();
        return handled;
    }
    static std::uint64_t Handled(service::ServiceKind kind) {
        return service::HttpAction::GetInstance().HandledCount(kind);
    }

    ServiceStandin standin;
    platform::MessageLoop loop;
    std::vector<Received> received;
    std::unique_ptr<platform::MessageLoop::Registration> window =
        loop.Register([this](const platform::PostedMessage& posted) {
            Received one{posted.message, posted.lParam, {}, {}, {}};
            if (const auto* path = platform::MessageAs<std::string>(posted)) {
                one.savedPath = *path;
            }
            if (const auto* progress = platform::MessageAs<service::DownloadProgress>(posted)) {
                one.progress = *progress;
            }
            if (const auto* response = platform::MessageAs<Http::Response>(posted)) {
                one.response = *response;
            }
            received.push_back(std::move(one));
        });
};

}  // namespace nimbus::test
