#pragma once
// Countdown timers on a clock the test steps itself: a minute passes in sixty calls, without
// waiting.

#include <functional>
#include <set>

#include "ui/login/LoginFlow.h"

namespace nimbus::test {

class SteppedTimers : public CountdownTimers {
public:
    // What a tick calls (the window's or the flow's Tick).
    std::function<void(int id)> onTick;

    void Start(int id) override { running_.insert(id); }
    void Stop(int id) override { running_.erase(id); }
    bool Running(int id) const { return running_.count(id) != 0; }
    bool AnyRunning() const { return !running_.empty(); }

    // `seconds` pass: each second every running timer ticks once, in the order of the ids.
    void Step(int seconds = 1) {
        for (int second = 0; second < seconds; ++second) {
            const std::set<int> ticking = running_;
            for (int id : ticking) {
                if (Running(id) && onTick) {
                    onTick(id);
                }
            }
        }
    }

private:
    std::set<int> running_;
};

}  // namespace nimbus::test
