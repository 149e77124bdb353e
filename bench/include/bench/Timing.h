#pragma once
// Timing shared by the benchmarks that run in one process.

#include <QElapsedTimer>

#include <algorithm>
#include <functional>
#include <vector>

namespace nimbus::bench {

// The median wall time of `runs` calls of `once`, in milliseconds.
inline double MedianMs(int runs, const std::function<void()>& once) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        once();
        times.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times.empty() ? 0.0 : times[times.size() / 2];
}

}  // namespace nimbus::bench
