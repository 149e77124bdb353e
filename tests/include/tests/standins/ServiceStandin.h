#pragma once
// A stand-in for the maker's web service on 127.0.0.1, for tests.
//
// It answers GET /index.php for every class/type pair the program sends, with replies of the
// shapes the program reads (a test may replace any of them), serves files for downloads
// (with or without an announced length, slowly, or breaking off), and records every request
// so a test can assert the exact query and the order of its attributes.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace nimbus::test {

struct RecordedRequest {
    std::string path;    // "/index.php"
    std::string target;  // path and query exactly as received
    // Query attributes in the order they came, values percent-decoded.
    std::vector<std::pair<std::string, std::string>> query;

    std::vector<std::string> Keys() const;
    bool Has(const std::string& key) const;
    std::string Value(const std::string& key) const;  // "" when absent
};

struct StandinReply {
    int status = 200;
    std::string body;
    std::string contentType = "application/json; charset=utf-8";
    // Announce the body's length, then drop the connection: the transfer fails.
    bool breakOff = false;
};

// Builds the reply to one request (for replies that depend on the request or on earlier
// ones). Runs on the stand-in's threads, without its lock held.
using StandinResponder = std::function<StandinReply(const RecordedRequest& request)>;

struct StandinFile {
    std::string bytes;
    bool announceLength = true;  // Content-Length, or chunked without one
    std::size_t chunkSize = 0;   // 0: everything at once
    std::chrono::milliseconds chunkDelay{0};
    // Break the connection off after this many bytes (the transfer then fails).
    std::size_t breakAfter = static_cast<std::size_t>(-1);
};

class ServiceStandin {
public:
    ServiceStandin();  // listening on a free port when it returns
    ~ServiceStandin();
    ServiceStandin(const ServiceStandin&) = delete;
    ServiceStandin& operator=(const ServiceStandin&) = delete;

    // "127.0.0.1:<port>", the value for NIMBUS_SERVICE_HOST.
    std::string Host() const;
    // "http://127.0.0.1:<port>" + path.
    std::string Url(const std::string& path) const;

    // Replaces the reply to one class/type pair; the body may contain "{host}", which is
    // replaced by Host().
    void SetReply(const std::string& cls, const std::string& type, StandinReply reply);
    void ResetReplies();
    // Answers one class/type pair by calling `responder` (before any reply set for it).
    void SetResponder(const std::string& cls, const std::string& type, StandinResponder responder);
    // Serves a file at the path (any query string is ignored for matching).
    void AddFile(const std::string& path, StandinFile file);

    std::vector<RecordedRequest> Requests() const;
    std::vector<RecordedRequest> RequestsOf(const std::string& cls, const std::string& type) const;
    void ClearRequests();
    // Waits until the predicate over the recorded requests holds; false after the timeout.
    bool WaitFor(const std::function<bool(const std::vector<RecordedRequest>&)>& done,
                 std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;
    // Waits until at least `count` requests of the class/type pair have been received.
    bool WaitForRequests(const std::string& cls, const std::string& type, std::size_t count,
                         std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;

    // How many file transfers have ended on the server's side (sent whole or broken off).
    std::size_t FilesEnded() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Percent-decodes a query value ("+" stays "+", as curl escapes a space as "%20").
std::string PercentDecode(const std::string& text);

}  // namespace nimbus::test
