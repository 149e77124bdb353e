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
#include <typeinfo>
#include <unordered_map>

namespace nimbus::platform {

using WindowHandle = std::uint64_t;  // 0 is no window
inline constexpr unsigned kWmUser = 1024;

struct PostedMessage {
    unsigned message = 0;
    std::uintptr_t wParam = 0;
    std::intptr_t lParam = 0;
    // The object the message owns (also in wParam or lParam, where the message table puts it)
    // and its type; read it with MessageAs.
    const void* payload = nullptr;
    const std::type_info* payloadType = nullptr;
};

// The message's payload when it is a T, else null: a receiver never casts a parameter.
template <class T>
const T* MessageAs(const PostedMessage& message) {
    if (message.payload == nullptr || message.payloadType == nullptr || *message.payloadType != typeid(T)) {
        return nullptr;
    }
    return static_cast<const T*>(message.payload);
}

// Owns the data a wParam or lParam points to until delivery is over.
class Payload {
public:
    Payload() = default;
    template <class T>
    explicit Payload(std::unique_ptr<T> data)
        : data_(data.release(), [](void* p) { delete static_cast<T*>(p); }), type_(&typeid(T)) {}
    void* Get() const { return data_.get(); }
    const std::type_info* Type() const { return data_ ? type_ : nullptr; }

private:
    std::unique_ptr<void, void (*)(void*)> data_{nullptr, [](void*) {}};
    const std::type_info* type_ = nullptr;
};

// Which parameter of a posted message points to its payload.
enum class PayloadIn { WParam, LParam };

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

    // Posts a message that owns a new T; `where` names the parameter that points to it,
    // `other` is the value of the other parameter. Receivers read it with MessageAs<T>.
    template <class T>
    bool Post(WindowHandle handle, unsigned message, std::unique_ptr<T> data, PayloadIn where,
              std::intptr_t other = 0) {
        const auto raw = reinterpret_cast<std::uintptr_t>(data.get());
        PostedMessage posted{message, 0, 0};
        if (where == PayloadIn::WParam) {
            posted.wParam = raw;
            posted.lParam = other;
        } else {
            posted.wParam = static_cast<std::uintptr_t>(other);
            posted.lParam = static_cast<std::intptr_t>(raw);
        }
        return Post(handle, posted, Payload(std::move(data)));
    }
    template <class T>
    bool PostWithWParam(WindowHandle handle, unsigned message, std::unique_ptr<T> data,
                        std::intptr_t lParam) {
        return Post(handle, message, std::move(data), PayloadIn::WParam, lParam);
    }
    template <class T>
    bool PostWithLParam(WindowHandle handle, unsigned message, std::uintptr_t wParam,
                        std::unique_ptr<T> data) {
        return Post(handle, message, std::move(data), PayloadIn::LParam, static_cast<std::intptr_t>(wParam));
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
