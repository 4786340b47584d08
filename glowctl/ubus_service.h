// glowctl's two bus objects, "glowctl" (dimming) and "night_mode", and the
// service thread that offers them (platform/bus/object.h).
#pragma once

#include "platform/bus/object.h"

extern const bus_object glow_object_glowctl;
extern const bus_object glow_object_night_mode;

// The bus service thread's work: connect, offer night_mode and glowctl, serve.
void glow_ubus_service();
