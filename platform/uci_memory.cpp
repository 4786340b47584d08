#include "platform/uci_memory.h"

#include <cstring>

namespace platform::uci {

namespace {

Err read_fn(void *self, std::string_view pkg, const Package **out, ErrDetail *where)
{
    return static_cast<const MemoryStore *>(self)->read(pkg, out, where);
}

Err update_fn(void *self, std::string_view pkg, bool create, Backend::UpdateFn fn, void *ctx, ErrDetail *where)
{
    return static_cast<MemoryStore *>(self)->update(pkg, create, fn, ctx, where);
}

}  // namespace

MemoryStore::MemoryStore() : backend_{read_fn, update_fn, this, "memory"} { zkuci_use_backend(&backend_); }

MemoryStore::~MemoryStore() { zkuci_use_backend(nullptr); }

MemoryStore::Entry *MemoryStore::find(std::string_view pkg)
{
    for (Entry &e : packages_)
        if (e.name.size() == pkg.size() && std::memcmp(e.name.data(), pkg.data(), pkg.size()) == 0) return &e;
    return nullptr;
}

const MemoryStore::Entry *MemoryStore::find(std::string_view pkg) const
{
    return const_cast<MemoryStore *>(this)->find(pkg);
}

void MemoryStore::set(Entry e)
{
    if (Entry *old = find(e.name)) *old = std::move(e);
    else packages_.push_back(std::move(e));
}

Err MemoryStore::put(std::string_view pkg, std::string_view text, ErrDetail *where)
{
    if (!valid_package(pkg)) return Err::invalid;
    Entry e;
    e.name = std::string(pkg);
    e.err = parse(text, pkg, e.package, &e.detail);
    if (e.err != Err::ok && where) *where = e.detail;
    const Err err = e.err;
    set(std::move(e));
    return err;
}

void MemoryStore::put(Package p)
{
    if (!valid_package(p.name)) return;
    Entry e;
    e.name = p.name;
    e.package = std::move(p);
    set(std::move(e));
}

Package *MemoryStore::edit(std::string_view pkg)
{
    Entry *e = find(pkg);
    return e && e->err == Err::ok ? &e->package : nullptr;
}

std::string MemoryStore::text(std::string_view pkg) const
{
    const Entry *e = find(pkg);
    return !e || e->err != Err::ok ? std::string() : serialize(e->package);
}

Err MemoryStore::read(std::string_view pkg, const Package **out, ErrDetail *where) const
{
    // Only valid names are ever stored.
    const Entry *e = find(pkg);
    if (!e) return valid_package(pkg) ? Err::not_found : Err::invalid;
    if (e->err != Err::ok) {
        if (where) *where = e->detail;
        return e->err;
    }
    *out = &e->package;
    return Err::ok;
}

// As Store::update: fn works on a copy, which replaces the package only
// when fn succeeds, so a failed change leaves it as it was.
Err MemoryStore::update(std::string_view pkg, bool create, Backend::UpdateFn fn, void *ctx, ErrDetail *where)
{
    if (!valid_package(pkg)) return Err::invalid;
    Entry *e = find(pkg);
    if (!e && !create) return Err::not_found;
    if (e && e->err != Err::ok) {
        if (where) *where = e->detail;
        return e->err;
    }
    Package p;
    if (e) p = e->package;
    else p.name = std::string(pkg);
    if (Err err = fn(p, ctx); err != Err::ok) return err;
    put(std::move(p));
    return Err::ok;
}

}  // namespace platform::uci
