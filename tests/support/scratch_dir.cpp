#include "tests/support/scratch_dir.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

namespace rt {

namespace fs = std::filesystem;

ScratchDir::ScratchDir(std::string_view prefix, std::string_view parent)
{
    std::string base(parent);
    if (base.empty()) {
        const char *tmp = std::getenv("TMPDIR");
        base = tmp && *tmp ? tmp : "/tmp";
    }
    std::string tmpl = base + "/" + std::string(prefix) + ".XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (::mkdtemp(buf.data())) path_ = buf.data();
}

ScratchDir::~ScratchDir()
{
    if (path_.empty() || keep_) return;
    std::error_code ec;
    fs::remove_all(path_, ec);
}

std::string ScratchDir::file(std::string_view name) const { return path_ + "/" + std::string(name); }

bool write_file(const std::string &path, std::string_view text)
{
    std::error_code ec;
    fs::create_directories(fs::path(path).parent_path(), ec);
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    return std::fclose(f) == 0 && ok;
}

bool ScratchDir::write(std::string_view name, std::string_view text) const
{
    return !path_.empty() && write_file(file(name), text);
}

std::string read_file(const std::string &path)
{
    std::string out;
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) return out;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    std::fclose(f);
    return out;
}

std::string ScratchDir::read(std::string_view name) const
{
    return path_.empty() ? std::string() : read_file(file(name));
}

bool ScratchDir::exists(std::string_view name) const
{
    return !path_.empty() && ::access(file(name).c_str(), F_OK) == 0;
}

}  // namespace rt
