#pragma once
// Owning holders for the C libraries' handles (libzip, iconv, file descriptors): the library's
// own release function runs once, when the holder goes. wordwright is a program of its own
// that links nothing of the main program, so it keeps this small copy of the program's holder.

#include <unistd.h>

#include <memory>
#include <utility>

namespace nimbus::wordwright {

template <auto Free>
struct ReleaseWith {
    template <class T>
    void operator()(T* handle) const noexcept {
        static_cast<void>(Free(handle));
    }
};

template <class T, auto Free>
using UniqueHandle = std::unique_ptr<T, ReleaseWith<Free>>;

// A file descriptor, closed when the holder goes. Callers that must know whether close
// succeeded (a file just written) call Close themselves.
class UniqueFd {
public:
    explicit UniqueFd(int fd) noexcept : fd_(fd) {}
    ~UniqueFd() { Close(); }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) {
            Close();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }

    int Get() const noexcept { return fd_; }
    explicit operator bool() const noexcept { return fd_ >= 0; }
    // Closes now; false (errno set) when the close failed.
    bool Close() noexcept {
        const int fd = std::exchange(fd_, -1);
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int fd_;
};

}  // namespace nimbus::wordwright
