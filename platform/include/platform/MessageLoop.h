#pragma once
// A message loop for receivers without a window (the console front end, tests): posted work
// queues up and runs on the thread that calls Run, RunUntil or RunPending.

#include <chrono>
#include <functional>
#include <memory>

#include "platform/HandleTable.h"

namespace nimbus::platform {

class MessageLoop {
public:
    MessageLoop();
    MessageLoop(const MessageLoop&) = delete;
    MessageLoop& operator=(const MessageLoop&) = delete;
    // Work still queued is dropped unrun (which releases its payloads); work posted later
    // through an executor of this loop is dropped too.
    ~MessageLoop();

    // An executor for HandleTable::Register. It may outlive the loop.
    HandleTable::Executor Executor() const;

    // Unregisters its handle when destroyed.
    class Registration {
    public:
        explicit Registration(WindowHandle handle) : handle_(handle) {}
        Registration(const Registration&) = delete;
        Registration& operator=(const Registration&) = delete;
        ~Registration() { HandleTable::Instance().Unregister(handle_); }
        WindowHandle Handle() const { return handle_; }

    private:
        WindowHandle handle_;
    };
    // Registers a receiver whose messages run on this loop.
    std::unique_ptr<Registration> Register(HandleTable::Handler handler) const;

    void Enqueue(std::function<void()> task) const;
    // Runs queued work until Quit is called.
    void Run();
    void Quit();
    // Runs queued work until the predicate holds or the time-out passes; true if it holds.
    bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);
    // Runs whatever is queued now, without waiting.
    void RunPending();

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace nimbus::platform
