/* The libubus side of the bus client: one connection to ubusd, opened again
 * when ubusd went away, and `ubus call` and `ubus -S list` on it, answered
 * with the text and exit status of the command itself: the same formatter
 * (libubox's blobmsg_format_json_indent) and the same JSON reader
 * (blobmsg_add_json_from_string). */
#include "platform/bus/connection.h"

#include "platform/bus/object.h"

#include <errno.h>
#include <libubox/blobmsg_json.h>
#include <libubus.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>

struct bus_conn {
    struct ubus_context ctx;
    char *socket;
};

struct text_sink {
    bus_text_fn fn;
    void *priv;
};

/* Not ours to end any loop: this connection is never on uloop. */
static void connection_lost(struct ubus_context *ctx) { (void)ctx; }

struct bus_conn *bus_conn_open(const char *root)
{
    struct bus_conn *conn = calloc(1, sizeof *conn);
    if (!conn) return NULL;
    if (root && root[0]) {
        size_t n = strlen(root) + sizeof BUS_UBUSD_SOCKET;
        conn->socket = malloc(n);
        if (!conn->socket) {
            free(conn);
            return NULL;
        }
        snprintf(conn->socket, n, "%s%s", root, BUS_UBUSD_SOCKET);
    }
    if (ubus_connect_ctx(&conn->ctx, conn->socket) != 0) {
        free(conn->socket);
        free(conn);
        return NULL;
    }
    conn->ctx.connection_lost = connection_lost;
    return conn;
}

void bus_conn_free(struct bus_conn *conn)
{
    if (!conn) return;
    ubus_shutdown(&conn->ctx);
    free(conn->socket);
    free(conn);
}

/* ubusd sends a client nothing unasked; a readable socket between questions
 * means ubusd closed it (or left something stale that no question awaits). */
static int peer_gone(struct bus_conn *conn)
{
    if (conn->ctx.sock.eof || conn->ctx.sock.fd < 0) return 1;
    struct pollfd p = {conn->ctx.sock.fd, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) return 0;
    if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) return 1;
    char c;
    ssize_t n = recv(conn->ctx.sock.fd, &c, 1, MSG_PEEK | MSG_DONTWAIT);
    return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
}

int bus_conn_ready(struct bus_conn *conn)
{
    if (!conn) return -1;
    if (!peer_gone(conn)) return 0;
    if (ubus_reconnect(&conn->ctx, conn->socket) != 0) {
        /* A failed attempt may leave the number of a descriptor it closed
         * behind; the next attempt must not close it again. */
        conn->ctx.sock.fd = -1;
        conn->ctx.sock.eof = true;
        return -1;
    }
    return 0;
}

static void put_text(struct text_sink *sink, const char *text)
{
    if (!text) return;
    sink->fn(sink->priv, text, strlen(text));
    sink->fn(sink->priv, "\n", 1);
}

static void call_data(struct ubus_request *req, int type, struct blob_attr *msg)
{
    (void)type;
    if (!msg) return;
    char *text = blobmsg_format_json_indent(msg, true, 0);
    put_text(req->priv, text);
    free(text);
}

/* The command's exit status for an error that it reports on standard error:
 * with that not a terminal it exits with the negated status. */
static int failed(int status) { return (256 - status) & 0xff; }

/* A request that could not be sent on a connection ubusd had closed:
 * nothing reached ubusd, so the question may be put again. */
static int unsent(const struct bus_conn *conn, int status)
{
    return status == UBUS_STATUS_INVALID_ARGUMENT && conn->ctx.sock.eof;
}

int bus_conn_call(struct bus_conn *conn, const char *object, const char *method, const char *arg, int timeout_ms,
                  bus_text_fn fn, void *priv)
{
    struct blob_buf b;
    struct text_sink sink = {fn, priv};
    uint32_t id;
    int ret;

    memset(&b, 0, sizeof b);
    blob_buf_init(&b, 0);
    if (arg && !blobmsg_add_json_from_string(&b, arg)) {
        blob_buf_free(&b);
        return failed(UBUS_STATUS_PARSE_ERROR);
    }
    ret = ubus_lookup_id(&conn->ctx, object, &id);
    if (ret == 0) {
        ret = ubus_invoke(&conn->ctx, id, method, b.head, call_data, &sink, timeout_ms);
        if (ret != 0 && !unsent(conn, ret)) ret = failed(ret);
    }
    blob_buf_free(&b);
    return unsent(conn, ret) ? -1 : ret;
}

static void list_result(struct ubus_context *ctx, struct ubus_object_data *obj, void *priv)
{
    (void)ctx;
    put_text(priv, obj->path);
}

int bus_conn_list(struct bus_conn *conn, const char *path, bus_text_fn fn, void *priv)
{
    struct text_sink sink = {fn, priv};
    int ret = ubus_lookup(&conn->ctx, path, list_result, &sink);
    return unsent(conn, ret) ? -1 : ret;
}
