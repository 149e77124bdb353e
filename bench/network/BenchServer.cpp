// A file server on 127.0.0.1 for the router benchmark.
//
//   network_bench_server FOLDER
//
// Prints the port on the first line of its output, then serves until its input closes:
//   /files/NAME    the file, with a Content-Length
//   /chunked/NAME  the file, chunked, with no Content-Length

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <httplib.h>

namespace {

// A read-only mapping of one file.
class MappedFile {
public:
    explicit MappedFile(const std::string& path) {
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            return;
        }
        struct stat info {};
        if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
            size_ = static_cast<std::size_t>(info.st_size);
            if (size_ > 0) {
                void* data = mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
                data_ = data == MAP_FAILED ? nullptr : static_cast<const char*>(data);
            }
            ok_ = size_ == 0 || data_ != nullptr;
        }
        close(fd);
    }
    ~MappedFile() {
        if (data_ != nullptr) {
            munmap(const_cast<char*>(data_), size_);
        }
    }
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    bool Ok() const { return ok_; }
    const char* Data() const { return data_; }
    std::size_t Size() const { return size_; }

private:
    const char* data_ = nullptr;
    std::size_t size_ = 0;
    bool ok_ = false;
};

constexpr std::size_t kSlice = 256 * 1024;

// Each file is mapped on its first request and stays mapped. Mapping and unmapping per
// request made the server's cost depend on the client: an unmap in this many-threaded
// process interrupts every core it runs on, so a client that leaves more of the machine to
// the server was charged more server time.
std::shared_ptr<const MappedFile> Open(const std::string& path) {
    static std::mutex lock;
    static std::map<std::string, std::shared_ptr<const MappedFile>> files;
    std::lock_guard<std::mutex> guard(lock);
    auto& file = files[path];
    if (!file) {
        file = std::make_shared<const MappedFile>(path);
    }
    return file;
}

void Serve(const std::string& folder, const httplib::Request& req, httplib::Response& res, bool chunked) {
    const std::string name = req.matches[1];
    if (name.find('/') != std::string::npos || name == "." || name == "..") {
        res.status = 400;
        return;
    }
    auto file = Open(folder + "/" + name);
    if (!file->Ok()) {
        res.status = 404;
        return;
    }
    if (chunked) {
        res.set_chunked_content_provider(
            "application/octet-stream", [file](std::size_t offset, httplib::DataSink& sink) {
                if (offset >= file->Size()) {
                    sink.done();
                    return true;
                }
                return sink.write(file->Data() + offset, std::min(kSlice, file->Size() - offset));
            });
    } else {
        res.set_content_provider(file->Size(), "application/octet-stream",
                                 [file](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                     return sink.write(file->Data() + offset, std::min(kSlice, length));
                                 });
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: network_bench_server FOLDER\n", stderr);
        return 2;
    }
    const std::string folder = argv[1];
    httplib::Server server;
    server.new_task_queue = [] { return new httplib::ThreadPool(16); };
    server.set_keep_alive_max_count(1000000);
    server.set_tcp_nodelay(true);  // headers and body go out in separate writes
    server.Get(R"(/files/([^/]+))",
               [&](const httplib::Request& req, httplib::Response& res) { Serve(folder, req, res, false); });
    server.Get(R"(/chunked/([^/]+))",
               [&](const httplib::Request& req, httplib::Response& res) { Serve(folder, req, res, true); });
    // cpp-httplib listens with a backlog of 5: nine clients connecting at once overflow it
    // and the dropped SYNs cost a second each. Keep the socket to listen again, deeper.
    int listening = -1;
    server.set_socket_options([&listening](int sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
        listening = sock;
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    if (port <= 0 || listen(listening, 1024) != 0) {
        std::fputs("network_bench_server: cannot bind\n", stderr);
        return 1;
    }
    std::cout << port << std::endl;
    std::thread stopper([&server] {
        std::string line;
        while (std::getline(std::cin, line)) {
        }
        while (!server.is_running()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        server.stop();
    });
    server.listen_after_bind();
    stopper.join();
    return 0;
}
