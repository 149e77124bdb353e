#pragma once
// Opening a file the user named as input, without ever blocking and without reading more
// than is needed. The file is opened with O_NONBLOCK and checked with fstat before anything
// is read: a FIFO, a device or a socket is refused at once instead of waiting for a writer,
// and a regular file larger than the caller's limit is refused before a byte of it is read.

#include <cstdint>
#include <filesystem>
#include <string>

namespace nimbus::platform {

class InputFile {
public:
    InputFile() = default;
    ~InputFile();
    InputFile(InputFile&& other) noexcept;
    InputFile& operator=(InputFile&& other) noexcept;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // Opens a regular file of at most maxBytes. On failure the result is not open and
    // Problem() says why in a few words ("no such file", "not a regular file", ...).
    static InputFile Open(const std::filesystem::path& path, std::int64_t maxBytes);

    bool IsOpen() const { return fd_ >= 0; }
    int Fd() const { return fd_; }
    std::int64_t Size() const { return size_; }
    const std::string& Problem() const { return problem_; }

    // Up to `count` bytes from the start of the file (fewer for a shorter file).
    std::string Head(std::size_t count) const;

private:
    int fd_ = -1;
    std::int64_t size_ = 0;
    std::string problem_;
};

}  // namespace nimbus::platform
