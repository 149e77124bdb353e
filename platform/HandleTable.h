#pragma once
// Window handles and posted messages.
//
// A receiver (a window, or a console front end's loop) registers with a way to run work on
// its own thread and gets a handle. Any thread may post (handle, message, wParam, lParam)
// with an owned payload. The message is delivered on the receiver's thread; the payload is
// released right after the handler returns. A message posted to a handle that is gone, or
// that goes away before delivery, is dropped and its payload released: never delivered late,
// never leaked.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace nimbus::platform {

using WindowHandle = std::uint64_t;  // 0 is no window
inline constexpr unsigned kWmUser = 1024;

struct PostedMessage {
    unsigned message = 0;
    std::uintptr_t wParam = 0;
    std::intptr_t lParam = 0;
};

// Owns the data a wParam or lParam points to until delivery is over.
class Payload {
public:
    Payload() = default;
    template <class T>
    explicit Payload(std::unique_ptr<T> data)
        : data_(data.release(), [](void* p) { delete static_cast<T*>(p); }) {}
    void* Get() const { return data_.get(); }

private:
    std::unique_ptr<void, void (*)(void*)> data_{nullptr, [](void*) {}};
};

class HandleTable {
public:
    using Handler = std::function<void(const PostedMessage&)>;
    // Runs a task on the receiver's thread, later. It may drop the task (destroy it unrun).
    using Executor = std::function<void(std::function<void()>)>;

    static HandleTable& Instance();

    WindowHandle Register(Executor executor, Handler handler);
    // After this returns no message is delivered to the handle any more; messages still on
    // their way are dropped when they arrive. Call it on the receiver's thread.
    void Unregister(WindowHandle handle);
    bool IsRegistered(WindowHandle handle) const;

    // Safe from any thread. Returns false (and releases the payload) when the handle is gone.
    bool Post(WindowHandle handle, PostedMessage message, Payload payload = {});

    // Posts a message whose wParam (or lParam) points to a new object owned by the message.
    template <class T>
    bool PostWithWParam(WindowHandle handle, unsigned message, std::unique_ptr<T> data,
                        std::intptr_t lParam) {
        auto raw = reinterpret_cast<std::uintptr_t>(data.get());
        return Post(handle, {message, raw, lParam}, Payload(std::move(data)));
    }
    template <class T>
    bool PostWithLParam(WindowHandle handle, unsigned message, std::uintptr_t wParam,
                        std::unique_ptr<T> data) {
        auto raw = reinterpret_cast<std::intptr_t>(data.get());
        return Post(handle, {message, wParam, raw}, Payload(std::move(data)));
    }

private:
    struct Receiver {
        Executor executor;
        std::shared_ptr<Handler> handler;
    };
    mutable std::mutex mutex_;
    std::unordered_map<WindowHandle, Receiver> receivers_;
    WindowHandle next_ = 1;
};

}  // namespace nimbus::platform
