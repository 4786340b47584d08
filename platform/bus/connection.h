/* The libubus side of the bus client (client.h): one connection to ubusd,
 * opened again when ubusd went away, and the two questions on it. Plain C
 * against the platform's headers. */
#pragma once

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

struct bus_conn;

/* Text as the ubus command prints it, in pieces. */
typedef void (*bus_text_fn)(void *priv, const char *text, size_t len);

/* A connection to ubusd on its default socket under root (NULL or "" on the
 * router); NULL when none answers there. */
struct bus_conn *bus_conn_open(const char *root);
void bus_conn_free(struct bus_conn *conn);

/* Makes sure the connection still reaches ubusd, connecting again when
 * ubusd closed it; 0, or -1 when there is no ubusd to reach. */
int bus_conn_ready(struct bus_conn *conn);

/* `ubus call` and `ubus -S list` on the connection. They return what the
 * command would exit with (its error message going nowhere), or -1 when
 * ubusd had closed the connection before the question reached it. */
int bus_conn_call(struct bus_conn *conn, const char *object, const char *method, const char *arg, int timeout_ms,
                  bus_text_fn sink, void *priv);
int bus_conn_list(struct bus_conn *conn, const char *path, bus_text_fn sink, void *priv);

#ifdef __cplusplus
}
#endif
