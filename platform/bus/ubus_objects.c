/* Router bus backend of object.h over libubus, libubox and uloop. */
#include "platform/bus/reply_writer.h"

#include <libubox/blobmsg.h>
#include <libubox/uloop.h>
#include <libubus.h>
#include <stddef.h>
#include <stdio.h>
#include <string.h>

struct bound_object {
    struct ubus_object object;
    struct ubus_object_type type;
    struct ubus_method methods[BUS_MAX_METHODS];
    struct blobmsg_policy policy[BUS_MAX_METHODS][BUS_MAX_ARGS];
    const struct bus_object *def;
};

static struct bound_object g_objects[BUS_MAX_OBJECTS];
static int g_n_objects;
static struct blob_buf g_reply;

/* The reply goes into g_reply, set up at its first member: a method that
 * sends nothing never touches the buffer. */
struct blob_reply {
    int started;
    int depth;
    void *cookie[BUS_MAX_DEPTH];
};

static int blob_start(struct blob_reply *r)
{
    if (r->started) return 0;
    if (blob_buf_init(&g_reply, 0) != 0) return -1;
    r->started = 1;
    return 0;
}

static int blob_value(void *impl, const char *name, enum bus_value_kind kind, int64_t i, const char *s)
{
    struct blob_reply *r = impl;
    if (blob_start(r) != 0) return -1;
    switch (kind) {
    case BUS_VALUE_INT32: return blobmsg_add_u32(&g_reply, name, (uint32_t)i);
    case BUS_VALUE_INT64: return blobmsg_add_u64(&g_reply, name, (uint64_t)i);
    case BUS_VALUE_BOOL: return blobmsg_add_u8(&g_reply, name, i ? 1 : 0);
    case BUS_VALUE_STRING: return blobmsg_add_string(&g_reply, name, s);
    }
    return -1;
}

static int blob_open(void *impl, const char *name, int array)
{
    struct blob_reply *r = impl;
    if (blob_start(r) != 0 || r->depth >= BUS_MAX_DEPTH) return -1;
    void *cookie = array ? blobmsg_open_array(&g_reply, name) : blobmsg_open_table(&g_reply, name);
    if (!cookie) return -1;
    r->cookie[r->depth++] = cookie;
    return 0;
}

static int blob_close(void *impl)
{
    struct blob_reply *r = impl;
    if (r->depth == 0) return -1;
    blob_nest_end(&g_reply, r->cookie[--r->depth]);
    return 0;
}

static const struct bus_reply_ops kBlobOps = {blob_value, blob_open, blob_close};

static const struct bus_method *find_method(const struct ubus_object *obj, const char *name, int *n_policy)
{
    for (int i = 0; i < g_n_objects; ++i) {
        if (&g_objects[i].object != obj) continue;
        const struct bus_object *def = g_objects[i].def;
        for (int m = 0; m < def->n_methods; ++m) {
            if (strcmp(def->methods[m].name, name) != 0) continue;
            *n_policy = g_objects[i].methods[m].n_policy;
            return &def->methods[m];
        }
    }
    return NULL;
}

static const struct blobmsg_policy *policy_of(const struct ubus_object *obj, const char *name)
{
    for (int m = 0; m < obj->n_methods; ++m)
        if (strcmp(obj->methods[m].name, name) == 0) return obj->methods[m].policy;
    return NULL;
}

static int handle(struct ubus_context *ctx, struct ubus_object *obj, struct ubus_request_data *req, const char *method,
                  struct blob_attr *msg)
{
    int n_policy = 0;
    const struct bus_method *m = find_method(obj, method, &n_policy);
    if (!m) return UBUS_STATUS_METHOD_NOT_FOUND;

    struct bus_arg args[BUS_MAX_ARGS];
    memset(args, 0, sizeof args);
    if (msg && n_policy > 0) {
        struct blob_attr *tb[BUS_MAX_ARGS] = {0};
        blobmsg_parse(policy_of(obj, method), n_policy, tb, blob_data(msg), blob_len(msg));
        for (int i = 0; i < n_policy; ++i) {
            if (!tb[i]) continue;
            args[i].present = 1;
            if (m->policy[i].type == BUS_ARG_INT32) args[i].i = (int32_t)blobmsg_get_u32(tb[i]);
            else args[i].s = blobmsg_get_string(tb[i]);
        }
    }

    struct blob_reply out;
    memset(&out, 0, sizeof out);
    struct bus_reply reply;
    bus_reply_init(&reply, &kBlobOps, &out);
    int status = m->fn(msg ? args : NULL, &reply);
    bus_reply_finish(&reply);
    if (status != UBUS_STATUS_OK || reply.members == 0) return status;
    ubus_send_reply(ctx, req, g_reply.head);
    return UBUS_STATUS_OK;
}

/* ubusd went away: end the loop so that bus_run returns. */
static void connection_lost(struct ubus_context *ctx)
{
    (void)ctx;
    uloop_end();
}

void *bus_connect(const char *root)
{
    char path[256];
    const char *socket = NULL;
    if (root && root[0]) {
        int n = snprintf(path, sizeof path, "%s%s", root, BUS_UBUSD_SOCKET);
        if (n < 0 || (size_t)n >= sizeof path) return NULL;
        socket = path;
    }
    /* Not the loop's to reap: every thread that starts a command waits for
     * that child itself. A daemon puts its own SIGTERM and SIGINT handlers
     * in place before this thread starts, so uloop keeps its own off them. */
    uloop_handle_sigchld = false;
    uloop_init();
    struct ubus_context *ctx = ubus_connect(socket);
    if (!ctx) {
        uloop_done();
        return NULL;
    }
    ctx->connection_lost = connection_lost;
    ubus_add_uloop(ctx);
    return ctx;
}

int bus_add(void *bus, const struct bus_object *def)
{
    if (g_n_objects >= BUS_MAX_OBJECTS || def->n_methods > BUS_MAX_METHODS) return -1;
    struct bound_object *b = &g_objects[g_n_objects];
    memset(b, 0, sizeof *b);
    b->def = def;
    for (int m = 0; m < def->n_methods; ++m) {
        const struct bus_method *gm = &def->methods[m];
        int n = gm->n_policy < BUS_MAX_ARGS ? gm->n_policy : BUS_MAX_ARGS;
        for (int i = 0; i < n; ++i) {
            b->policy[m][i].name = gm->policy[i].name;
            b->policy[m][i].type = gm->policy[i].type == BUS_ARG_INT32 ? BLOBMSG_TYPE_INT32 : BLOBMSG_TYPE_STRING;
        }
        b->methods[m].name = gm->name;
        b->methods[m].handler = handle;
        b->methods[m].policy = n ? b->policy[m] : NULL;
        b->methods[m].n_policy = n;
    }
    /* Each object's type bears the object's name. */
    b->type.name = def->name;
    b->type.methods = b->methods;
    b->type.n_methods = def->n_methods;
    b->object.name = def->name;
    b->object.type = &b->type;
    b->object.methods = b->methods;
    b->object.n_methods = def->n_methods;
    if (ubus_add_object((struct ubus_context *)bus, &b->object) != 0) return -1;
    ++g_n_objects;
    return 0;
}

void bus_run(void *bus)
{
    (void)bus;
    uloop_run();
}

void bus_free(void *bus)
{
    if (!bus) return;
    ubus_free((struct ubus_context *)bus);
    uloop_done();
    /* The objects went with the connection: a new one offers them afresh. */
    g_n_objects = 0;
}
