// Start to first paint of a program's main window: the time from starting the program until
// the X server maps a large top-level window of it, which is when the server asks the window
// to paint (a window mapped and its first Expose come in the same moment; a client that sends
// its requests in one batch maps before a watcher could ask for its Expose events). Watched
// from outside through the X server, so any program is measured the same way.
// Our main window and the reference program run in pairs; the ratios of the pairs are printed
// as minimum, median and maximum.
//
//   first_paint_bench PAIRS OURS -- REFERENCE...   (needs DISPLAY, an X server without a window
//                                                    manager, such as Xvfb)
//
// Goal: median ratio (ours / reference) at most 0.5.

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <xcb/xcb.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Windows smaller than this are tool tips, splash parts or helpers, not a main window.
constexpr int kMinWidth = 300;
constexpr int kMinHeight = 200;
constexpr auto kPatience = std::chrono::seconds(60);

struct Connection {
    xcb_connection_t* c = nullptr;
    xcb_window_t root = 0;
    ~Connection() {
        if (c != nullptr) {
            xcb_disconnect(c);
        }
    }
};

bool Large(xcb_connection_t* c, xcb_window_t window) {
    std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
        xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr), &std::free);
    return geometry && geometry->width >= kMinWidth && geometry->height >= kMinHeight;
}

pid_t Start(const std::vector<std::string>& command) {
    std::vector<std::string> copy = command;
    std::vector<char*> argv;
    for (std::string& argument : copy) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", 1 /* O_WRONLY */, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", 1, 0);
    pid_t child = 0;
    const int started = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return started == 0 ? child : -1;
}

void Stop(pid_t child) {
    kill(child, SIGTERM);
    const auto until = Clock::now() + std::chrono::seconds(5);
    int status = 0;
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (Clock::now() > until) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return;
        }
        usleep(10000);
    }
}

// Seconds from start to the mapping of a large top-level window; < 0 on failure.
double TimeToFirstPaint(Connection& x, const std::vector<std::string>& command) {
    const std::uint32_t rootMask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(x.c, x.root, XCB_CW_EVENT_MASK, &rootMask);
    xcb_flush(x.c);
    const auto start = Clock::now();
    const pid_t child = Start(command);
    if (child < 0) {
        return -1;
    }
    double seconds = -1;
    pollfd watch{xcb_get_file_descriptor(x.c), POLLIN, 0};
    while (seconds < 0 && Clock::now() - start < kPatience) {
        xcb_generic_event_t* event = xcb_poll_for_event(x.c);
        if (event == nullptr) {
            if (xcb_connection_has_error(x.c) != 0) {
                break;
            }
            poll(&watch, 1, 100);
            continue;
        }
        std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> owned(event, &std::free);
        switch (event->response_type & 0x7f) {
            case XCB_MAP_NOTIFY: {
                const auto* mapped = reinterpret_cast<xcb_map_notify_event_t*>(event);
                if (Large(x.c, mapped->window)) {
                    seconds = std::chrono::duration<double>(Clock::now() - start).count();
                }
                break;
            }
            default:
                break;
        }
    }
    Stop(child);
    const std::uint32_t none = 0;
    xcb_change_window_attributes(x.c, x.root, XCB_CW_EVENT_MASK, &none);
    xcb_flush(x.c);
    return seconds;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    const auto split = std::find(arguments.begin(), arguments.end(), "--");
    if (arguments.size() < 4 || split == arguments.end() || split - arguments.begin() < 2 ||
        split + 1 == arguments.end()) {
        std::fprintf(stderr, "usage: first_paint_bench PAIRS OURS... -- REFERENCE...\n");
        return 2;
    }
    const int pairs = std::max(1, std::atoi(arguments[0].c_str()));
    const std::vector<std::string> ours(arguments.begin() + 1, split);
    const std::vector<std::string> reference(split + 1, arguments.end());

    Connection x;
    x.c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(x.c) != 0) {
        std::fprintf(stderr, "first_paint_bench: no X display\n");
        return 2;
    }
    x.root = xcb_setup_roots_iterator(xcb_get_setup(x.c)).data->root;

    // One run of each first, not counted: both programs' files are then in the page cache.
    TimeToFirstPaint(x, ours);
    TimeToFirstPaint(x, reference);

    std::vector<double> ourTimes, referenceTimes, ratios;
    for (int pair = 0; pair < pairs; ++pair) {
        const double a = TimeToFirstPaint(x, ours);
        const double b = TimeToFirstPaint(x, reference);
        if (a <= 0 || b <= 0) {
            std::fprintf(stderr,
                         "first_paint_bench: a window never painted (ours %.3f s, reference %.3f s)\n", a, b);
            return 1;
        }
        ourTimes.push_back(a);
        referenceTimes.push_back(b);
        ratios.push_back(a / b);
    }
    std::printf("ours: median %.3f s to first paint\n", Median(ourTimes));
    std::printf("reference (%s): median %.3f s to first paint\n", reference[0].c_str(),
                Median(referenceTimes));
    const double median = Median(ratios);
    std::printf(
        "ratio ours / reference over %d pairs: min %.2f median %.2f max %.2f (goal: median <= 0.50: %s)\n",
        pairs, *std::min_element(ratios.begin(), ratios.end()), median,
        *std::max_element(ratios.begin(), ratios.end()), median <= 0.5 ? "met" : "MISSED");
    return 0;
}
