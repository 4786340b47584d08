/* What a backend gives the reply functions of object.h: where each value,
 * table and array goes. The common part keeps the nesting and drops the
 * names of array members; a backend only writes. */
#pragma once

#include "platform/bus/object.h"

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum bus_value_kind { BUS_VALUE_INT32, BUS_VALUE_INT64, BUS_VALUE_BOOL, BUS_VALUE_STRING };

struct bus_reply_ops {
    /* name is NULL inside an array. Each returns 0, or -1 on failure. */
    int (*value)(void *impl, const char *name, enum bus_value_kind kind, int64_t i, const char *s);
    int (*open)(void *impl, const char *name, int array);
    int (*close)(void *impl);
};

struct bus_reply {
    const struct bus_reply_ops *ops;
    void *impl;
    int members; /* at the top level */
    int depth;
    unsigned char array[BUS_MAX_DEPTH]; /* per open level: an array */
};

void bus_reply_init(struct bus_reply *reply, const struct bus_reply_ops *ops, void *impl);
/* Closes what the method left open; 0, or -1 when a close failed. */
int bus_reply_finish(struct bus_reply *reply);

#ifdef __cplusplus
}
#endif
