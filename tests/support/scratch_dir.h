// A temporary directory for one test: created under $TMPDIR (or /tmp, or a
// parent the test names), removed with everything in it when the object goes.
#pragma once

#include <string>
#include <string_view>

namespace rt {

// The whole file, or "" when it cannot be read.
std::string read_file(const std::string &path);
// Writes `text` to `path`, making the directories on the way; false on failure.
bool write_file(const std::string &path, std::string_view text);

class ScratchDir {
public:
    // `prefix` names the directory (prefix.XXXXXX) so a leftover is easy to
    // trace; `parent` overrides $TMPDIR.
    explicit ScratchDir(std::string_view prefix = "rt", std::string_view parent = {});
    ~ScratchDir();
    ScratchDir(const ScratchDir &) = delete;
    ScratchDir &operator=(const ScratchDir &) = delete;

    // False when the directory could not be made (path() is then empty).
    bool ok() const { return !path_.empty(); }
    const std::string &path() const { return path_; }
    const char *c_str() const { return path_.c_str(); }
    // The path of `name` (which may hold slashes) inside the directory.
    std::string file(std::string_view name) const;
    // Writes `text` to `name`, making the directories on the way; false on failure.
    bool write(std::string_view name, std::string_view text) const;
    // The whole file, or "" when it cannot be read.
    std::string read(std::string_view name) const;
    bool exists(std::string_view name) const;
    // Leaves the directory behind (for a failed test's evidence).
    void keep() { keep_ = true; }

private:
    std::string path_;
    bool keep_ = false;
};

}  // namespace rt
