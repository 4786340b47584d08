// The agent's bus object `uplinkd`: `status`, `ports` and `passes`, served
// on a thread of its own, which reconnects when the bus goes away.
#pragma once

// Starts the thread; false when it cannot be started (the agent runs on).
bool uplinkd_bus_start();
