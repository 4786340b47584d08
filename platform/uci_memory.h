// UCI packages held in memory, for fuzzers and tests that read the
// configuration at a rate package files cannot keep up with. Texts are
// parsed once, when they are put, by the parser the files go through; a
// malformed text is kept and fails every use of its package as a malformed
// file does. zkuci_* use the store while it is installed; it is not for use
// from several threads.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/uci_store.h"

namespace platform::uci {

class MemoryStore {
public:
    // Installs the store behind zkuci_* for the object's lifetime.
    MemoryStore();
    ~MemoryStore();
    MemoryStore(const MemoryStore &) = delete;
    MemoryStore &operator=(const MemoryStore &) = delete;

    // Replaces package `pkg` with the file body `text`; Err::parse (with
    // *where filled) when the text is malformed.
    Err put(std::string_view pkg, std::string_view text, ErrDetail *where = nullptr);
    // Replaces the package p.name with `p` as it stands, as if its
    // serialised text had been put (that round trip is exact); ignored for
    // an invalid name.
    void put(Package p);
    // The held package, to change in place (a fuzzer refilling its options
    // keeps the sections and their room); nullptr when absent or malformed.
    Package *edit(std::string_view pkg);
    // The package as `uci commit` would write it; "" when absent or malformed.
    std::string text(std::string_view pkg) const;

    // The held package itself, valid until the next change of the store.
    Err read(std::string_view pkg, const Package **out, ErrDetail *where = nullptr) const;
    Err update(std::string_view pkg, bool create, Backend::UpdateFn fn, void *ctx, ErrDetail *where = nullptr);

private:
    struct Entry {
        std::string name;
        Err err = Err::ok;  // parse: the text was malformed
        ErrDetail detail;
        Package package;
    };
    Entry *find(std::string_view pkg);
    const Entry *find(std::string_view pkg) const;
    void set(Entry e);

    // A handful of packages: a list is quicker to search than a tree.
    std::vector<Entry> packages_;
    Backend backend_;
};

}  // namespace platform::uci
