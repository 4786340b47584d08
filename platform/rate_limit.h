// A budget for messages that outside input can set off (a frame, a request):
// a burst goes out at once, then one per interval, and what was held back is
// counted so the next message that goes out can say so.
#pragma once

#include <cstdint>

namespace platform {

class RateLimit {
public:
    constexpr RateLimit(unsigned burst, std::int64_t interval_ms)
        : burst_(burst), interval_ms_(interval_ms), tokens_(burst)
    {
    }

    // True when a message at now_ms (a monotonic clock) may go out; then
    // *held, when given, is the number held back since the last one that did.
    // Not thread-safe: the caller keeps one per thread or holds a lock.
    bool allow(std::int64_t now_ms, unsigned *held = nullptr)
    {
        if (!started_) {
            started_ = true;
            last_ms_ = now_ms;
        }
        if (interval_ms_ > 0 && now_ms > last_ms_) {
            const std::int64_t earned = (now_ms - last_ms_) / interval_ms_;
            if (earned >= static_cast<std::int64_t>(burst_ - tokens_)) {
                tokens_ = burst_;
                last_ms_ = now_ms;
            } else {
                tokens_ += static_cast<unsigned>(earned);
                last_ms_ += earned * interval_ms_;
            }
        }
        if (tokens_ == 0) {
            ++held_;
            return false;
        }
        --tokens_;
        if (held) *held = held_;
        held_ = 0;
        return true;
    }

private:
    unsigned burst_;
    std::int64_t interval_ms_;
    unsigned tokens_;
    std::int64_t last_ms_ = 0;
    unsigned held_ = 0;
    bool started_ = false;
};

}  // namespace platform
