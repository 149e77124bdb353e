#include "platform/HandleTable.h"

#include <utility>

namespace nimbus::platform {

namespace {

// One posted message on its way. Its payload is released when the last copy of the
// delivery task goes away: after delivery, or when the receiver's queue drops the task.
struct InFlight {
    WindowHandle handle;
    PostedMessage message;
    Payload payload;
};

}  // namespace

HandleTable& HandleTable::Instance() {
    // Never destroyed: worker threads may still post while static objects are torn down.
    static HandleTable* table = new HandleTable;
    return *table;
}

WindowHandle HandleTable::Register(Executor executor, Handler handler) {
    std::lock_guard lock(mutex_);
    WindowHandle handle = next_++;
    receivers_.emplace(handle, Receiver{std::move(executor), std::make_shared<Handler>(std::move(handler))});
    return handle;
}

void HandleTable::Unregister(WindowHandle handle) {
    Receiver gone;
    {
        std::lock_guard lock(mutex_);
        auto found = receivers_.find(handle);
        if (found == receivers_.end()) {
            return;
        }
        gone = std::move(found->second);
        receivers_.erase(found);
    }
    // `gone` is destroyed here, outside the lock: its executor may hold resources of its own.
}

bool HandleTable::IsRegistered(WindowHandle handle) const {
    std::lock_guard lock(mutex_);
    return receivers_.count(handle) != 0;
}

bool HandleTable::Post(WindowHandle handle, PostedMessage message, Payload payload) {
    Executor executor;
    {
        std::lock_guard lock(mutex_);
        auto found = receivers_.find(handle);
        if (found == receivers_.end()) {
            return false;  // the payload is released on return
        }
        executor = found->second.executor;
    }
    message.payload = payload.Get();
    message.payloadType = payload.Type();
    auto inFlight = std::make_shared<InFlight>(InFlight{handle, message, std::move(payload)});
    executor([inFlight] {
        std::shared_ptr<Handler> handler;
        {
            HandleTable& table = Instance();
            std::lock_guard lock(table.mutex_);
            auto found = table.receivers_.find(inFlight->handle);
            if (found != table.receivers_.end()) {
                handler = found->second.handler;
            }
        }
        if (handler) {
            (*handler)(inFlight->message);
        }
    });
    return true;
}

}  // namespace nimbus::platform
