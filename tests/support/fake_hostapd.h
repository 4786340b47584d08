// A hostapd control socket for tests: a Unix datagram socket at a path that
// answers each request datagram with the datagrams a function gives for it,
// sent to the requester's address as hostapd does, and records what it got.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace rt {

class FakeHostapd {
public:
    // Datagrams to send back for one request, in order; none: no answer.
    using Answer = std::function<std::vector<std::string>(const std::string &request)>;

    FakeHostapd(std::string path, Answer answer);
    // Stops serving and removes the socket file.
    ~FakeHostapd();
    FakeHostapd(const FakeHostapd &) = delete;
    FakeHostapd &operator=(const FakeHostapd &) = delete;

    bool ok() const { return fd_ >= 0; }
    // The requests so far, and the address each came from.
    std::vector<std::string> requests() const;
    std::vector<std::string> clients() const;

private:
    void serve();

    std::string path_;
    Answer answer_;
    int fd_ = -1;
    std::atomic<bool> stop_{false};
    mutable std::mutex mu_;
    std::vector<std::string> requests_, clients_;
    std::thread thread_;
};

}  // namespace rt
