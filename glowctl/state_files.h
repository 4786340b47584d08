// Reading the small state files that other programs leave under /tmp and
// /proc for glowctl. Paths are taken under the root (glow_path).
#pragma once

// 1 when the first line of the file (full path) reads as the number 1, else 0.
int read_flag_file(const char *path);
// read_flag_file of a path under the root.
int state_flag(const char *rel);
bool state_file_exists(const char *rel);
// First line of a state file under the root, cut at CR or LF, at most max
// characters into out (max + 1 bytes); false when the file cannot be opened
// (*opened false) or yields no line.
bool first_line(const char *rel, char *out, int max, bool *opened = nullptr);
// "Total user nums: %d" of a sta_info file (full path), -1 without one.
int sta_count(const char *path);
// A station is associated on the interface (its /proc sta_info under the root).
bool sta_present(const char *iface);
