// What glowctl needs from outside its process: file paths (rooted so unit
// tests can run against a scratch tree), commands and their output.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>

// Prefix put before every absolute path the daemon uses ("" on the router).
void glow_set_root(const char *root);
// root + path into buf; false when it does not fit.
bool glow_path(char *buf, std::size_t size, const char *path);

// Runs a fixed command text through /bin/sh -c in a child and waits for it.
// The exit status, or -1 when the command is missing, no child could be
// started, waiting failed or the child was ended by a signal.
int run_shell(const char *command);

// Runs a command (an argument vector, no shell) and hands back what it
// printed; false when it could not be run.
bool run_output(std::initializer_list<const char *> argv, std::string &output);

// Both go through the kit's runner, so unit tests answer them with
// rt::FakeCommands like any other command.
