// ontsim --replay: the ONT's side of a capture played against the agent.
#pragma once

#include <cstdint>

struct replay_options {
    const char *path;
    double speed;  // the capture's gaps are divided by it
    int sock;      // packet socket bound to the port
    int ifindex;
    const uint8_t *key;  // answers the agent's new challenge
    int timeout_ms;      // wait for a challenge, and listen after the last frame
    bool verbose;
};

// 0 when every frame of the ONT went out, 1 otherwise (reported).
int replay_capture(const replay_options &o);
