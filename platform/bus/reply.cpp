// The reply functions of object.h over a backend's writer: nesting and the
// nameless members of arrays are kept here, once for both backends.
#include "platform/bus/reply_writer.h"

namespace {

const char *member_name(const bus_reply *r, const char *name)
{
    return r->depth > 0 && r->array[r->depth - 1] ? nullptr : name;
}

int put(bus_reply *r, const char *name, bus_value_kind kind, int64_t i, const char *s)
{
    if (!r || !r->ops) return -1;
    const char *n = member_name(r, name);
    if (r->depth == 0 && !name) return -1;  // a top-level member needs its name
    if (r->ops->value(r->impl, n, kind, i, s) != 0) return -1;
    if (r->depth == 0) ++r->members;
    return 0;
}

int open_level(bus_reply *r, const char *name, bool array)
{
    if (!r || !r->ops || r->depth >= BUS_MAX_DEPTH) return -1;
    const char *n = member_name(r, name);
    if (r->depth == 0 && !name) return -1;
    if (r->ops->open(r->impl, n, array ? 1 : 0) != 0) return -1;
    if (r->depth == 0) ++r->members;
    r->array[r->depth++] = array ? 1 : 0;
    return 0;
}

}  // namespace

extern "C" {

void bus_reply_init(bus_reply *reply, const bus_reply_ops *ops, void *impl)
{
    *reply = bus_reply{};
    reply->ops = ops;
    reply->impl = impl;
}

int bus_reply_finish(bus_reply *reply)
{
    int rc = 0;
    while (reply->depth > 0)
        if (bus_reply_close(reply) != 0) rc = -1;
    return rc;
}

int bus_reply_int(bus_reply *reply, const char *name, int32_t value)
{
    return put(reply, name, BUS_VALUE_INT32, value, nullptr);
}

int bus_reply_int64(bus_reply *reply, const char *name, int64_t value)
{
    return put(reply, name, BUS_VALUE_INT64, value, nullptr);
}

int bus_reply_bool(bus_reply *reply, const char *name, int value)
{
    return put(reply, name, BUS_VALUE_BOOL, value ? 1 : 0, nullptr);
}

int bus_reply_string(bus_reply *reply, const char *name, const char *value)
{
    if (!value) return -1;
    return put(reply, name, BUS_VALUE_STRING, 0, value);
}

int bus_reply_open_table(bus_reply *reply, const char *name) { return open_level(reply, name, false); }

int bus_reply_open_array(bus_reply *reply, const char *name) { return open_level(reply, name, true); }

int bus_reply_close(bus_reply *reply)
{
    if (!reply || !reply->ops || reply->depth == 0) return -1;
    --reply->depth;
    return reply->ops->close(reply->impl);
}

}  // extern "C"
