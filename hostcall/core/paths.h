// Fixed router paths (/tmp/..., /sys/..., /proc/...) are resolved through one
// root, empty on the router. Unit tests point it at a scratch directory so the
// same code runs without root and without touching the host.
#pragma once

#include <cstddef>

void hc_set_root(const char *dir);
// Writes root + abs into buf; false when it does not fit (buf then holds "").
bool hc_path(char *buf, std::size_t size, const char *abs);
