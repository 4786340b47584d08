/* Bus objects: the methods a daemon offers to other processes on the bus,
 * behind one interface with two backends, chosen when the program is linked
 * (PLATFORM_BUS): libubus on the router, and on a development host a Unix
 * socket per object, which the sandbox's ubus client forwards calls to.
 *
 * A method gets its arguments already checked against its policy, as
 * blobmsg_parse checks them (an argument of another type counts as absent),
 * writes its reply (nested tables and arrays of strings, integers and
 * booleans) and returns a ubus status code. A reply goes out only with
 * status 0 and at least one member.
 *
 * How a daemon registers an object, on a thread of its own:
 *
 *   static int m_status(const struct bus_arg *args, struct bus_reply *r)
 *   {
 *       bus_reply_string(r, "state", "up");
 *       bus_reply_open_table(r, "peer");      // "peer": { "ttl": 120 }
 *       bus_reply_int(r, "ttl", 120);
 *       bus_reply_close(r);
 *       bus_reply_open_array(r, "ports");     // "ports": [ "eth0", "eth1" ]
 *       bus_reply_string(r, NULL, "eth0");
 *       bus_reply_string(r, NULL, "eth1");
 *       return bus_reply_close(r) == 0 ? BUS_STATUS_OK : BUS_STATUS_UNKNOWN_ERROR;
 *   }
 *   static const struct bus_method methods[] = {{"status", NULL, 0, m_status}};
 *   static const struct bus_object object = {"mydaemon", methods, 1};
 *
 *   void *bus = bus_connect(NULL);
 *   if (bus && bus_add(bus, &object) == 0) bus_run(bus);  // until the bus goes away
 *   bus_free(bus);
 *
 * Then "ubus call mydaemon status" answers from m_status. Objects of several
 * processes share the bus; one process connects once and adds each of its
 * objects to that connection (at most BUS_MAX_OBJECTS). Methods run on the
 * thread in bus_run, one at a time.
 *
 * Plain C, so the libubus backend builds as C against the platform's headers. */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum bus_arg_type { BUS_ARG_INT32 = 0, BUS_ARG_STRING = 1 };

struct bus_arg_policy {
    const char *name;
    enum bus_arg_type type;
};

#define BUS_MAX_ARGS 8
#define BUS_MAX_OBJECTS 4
#define BUS_MAX_METHODS 8
#define BUS_MAX_DEPTH 16 /* nested tables and arrays in one reply */

/* One per policy entry; an argument of another type counts as absent. */
struct bus_arg {
    int present;
    int32_t i;
    const char *s;
};

/* Status codes as ubus has them. */
enum {
    BUS_STATUS_OK = 0,
    BUS_STATUS_INVALID_ARGUMENT = 2,
    BUS_STATUS_METHOD_NOT_FOUND = 3,
    BUS_STATUS_NOT_FOUND = 4,
    BUS_STATUS_UNKNOWN_ERROR = 9,
    BUS_STATUS_CONNECTION_FAILED = 10,
};

/* The reply a method writes; the backend decides where it goes. */
struct bus_reply;

/* Each adds one member to the open table (name) or array (name ignored,
 * may be NULL). 0, or -1 when the reply cannot take it: out of memory, a
 * NULL text, nesting deeper than BUS_MAX_DEPTH, or a close with nothing
 * open. A table or array left open is closed when the method returns. */
int bus_reply_int(struct bus_reply *reply, const char *name, int32_t value);
int bus_reply_int64(struct bus_reply *reply, const char *name, int64_t value);
int bus_reply_bool(struct bus_reply *reply, const char *name, int value);
int bus_reply_string(struct bus_reply *reply, const char *name, const char *value);
int bus_reply_open_table(struct bus_reply *reply, const char *name);
int bus_reply_open_array(struct bus_reply *reply, const char *name);
int bus_reply_close(struct bus_reply *reply);

/* args is NULL when the call carried no message. */
typedef int (*bus_method_fn)(const struct bus_arg *args, struct bus_reply *reply);

struct bus_method {
    const char *name;
    const struct bus_arg_policy *policy;
    int n_policy;
    bus_method_fn fn;
};

struct bus_object {
    const char *name;
    const struct bus_method *methods;
    int n_methods;
};

/* ubusd's socket as OpenWrt places it; under a root, the bus is looked for
 * there (without one, libubus's own default applies). */
#define BUS_UBUSD_SOCKET "/var/run/ubus/ubus.sock"

/* Connects to the bus under root (NULL or "" on the router; unit tests give
 * a scratch tree): libubus's default socket, or the host backend's socket
 * directory /var/run/ubus-host. NULL when there is no bus. */
void *bus_connect(const char *root);
/* Offers an object; 0, or -1 when it cannot be offered. */
int bus_add(void *bus, const struct bus_object *object);
/* Serves calls until the connection ends. */
void bus_run(void *bus);
void bus_free(void *bus);

#ifdef __cplusplus
}
#endif
