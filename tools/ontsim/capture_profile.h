// provgen --from-capture: the provisioning in a capture as a profile.
#pragma once

#include <cstdio>

// Writes the profile to `out` and every frame it cannot read, by number,
// to `err`. 0 when every frame was read, 1 when some
// could not be, 2 when the file cannot be read at all.
int capture_profile(const char *path, FILE *out, FILE *err);
