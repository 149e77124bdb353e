// Exits the process while the router's worker is running: with a transfer in flight
// ("busy", the server never answers it) or after all transfers are done ("idle").
// Exit code 0 when the exit itself went well; the test also checks that it did not hang.

#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>

#include <NetWork/Http.h>

namespace {

class SignalAction : public Http::Action {
public:
    void Finished(Http::Task&) override { Signal(); }
    int Progress(double, double, double, double, double, Http::Task&) override {
        Signal();
        return 0;
    }
    void WaitForSignal() {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return signalled_; });
    }

private:
    void Signal() {
        std::lock_guard<std::mutex> lock(mutex_);
        signalled_ = true;
        changed_.notify_all();
    }
    std::mutex mutex_;
    std::condition_variable changed_;
    bool signalled_ = false;
};

// Outlives main: the worker may still call it while the process exits.
SignalAction* const action = new SignalAction;

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 || (std::strcmp(argv[2], "busy") != 0 && std::strcmp(argv[2], "idle") != 0)) {
        std::fputs("usage: network_exit_probe URL busy|idle\n", stderr);
        return 2;
    }
    action->ProgressInterval(0);
    void* tag = ::operator new(16);  // released by the router, or still queued at exit
    Http::Router::GetInstance().Get(Http::URL(argv[1]), action, tag);
    action->WaitForSignal();  // busy: the transfer runs; idle: it has finished
    return 0;
}
