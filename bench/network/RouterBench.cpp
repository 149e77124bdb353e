// Fetches URLs through the router, as the benchmark's measured side.
//
//   network_bench_driver many URL_LIST_FILE EXPECTED_SIZE   all at once, one per line
//   network_bench_driver one URL EXPECTED_SIZE
//
// Exits 0 when every transfer succeeded with a body of the expected size.

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include <NetWork/Http.h>

namespace {

class CountingAction : public Http::Action {
public:
    explicit CountingAction(std::uint64_t expectedSize) : expectedSize_(expectedSize) {}

    void Finished(Http::Task& task) override {
        std::lock_guard<std::mutex> lock(mutex_);
        ++finished_;
        if (task.CurlCode() != CURLE_OK || task.Size() != expectedSize_) {
            ++failed_;
            if (failed_ <= 5) {
                std::fprintf(stderr, "failed: %s (code %d, %u bytes)\n", task.Url().ToString().c_str(),
                             static_cast<int>(task.CurlCode()), task.Size());
            }
        }
        if (finished_ >= awaited_) {
            changed_.notify_all();  // only the last one: a wake-up per transfer would cost the router's time
        }
    }
    int Progress(double, double, double, double, double, Http::Task&) override { return 0; }

    // Returns the number of failed transfers once `count` have finished.
    std::size_t WaitFor(std::size_t count) {
        std::unique_lock<std::mutex> lock(mutex_);
        awaited_ = count;
        changed_.wait(lock, [&] { return finished_ >= count; });
        return failed_;
    }

private:
    const std::uint64_t expectedSize_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t finished_ = 0;
    std::size_t failed_ = 0;
    std::size_t awaited_ = SIZE_MAX;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fputs("usage: network_bench_driver many URL_LIST_FILE SIZE | one URL SIZE\n", stderr);
        return 2;
    }
    const std::string mode = argv[1];
    std::vector<std::string> urls;
    if (mode == "many") {
        std::ifstream list(argv[2]);
        for (std::string line; std::getline(list, line);) {
            if (!line.empty()) {
                urls.push_back(line);
            }
        }
    } else if (mode == "one") {
        urls.push_back(argv[2]);
    } else {
        std::fputs("unknown mode\n", stderr);
        return 2;
    }
    curl_global_init(CURL_GLOBAL_ALL);
    // Outlives main: the router's worker keeps running until the process has gone.
    auto* action = new CountingAction(std::strtoull(argv[3], nullptr, 10));
    Http::Router& router = Http::Router::GetInstance();
    for (const std::string& url : urls) {
        router.Get(Http::URL(url), action, nullptr);
    }
    const std::size_t failed = action->WaitFor(urls.size());
    std::printf("%zu transfers, %zu failed\n", urls.size(), failed);
    return failed == 0 ? 0 : 1;
}
