/* The C interface of hostcall.so for the cloud management agent. Pure C:
   the agent includes it without Lua or C++. Every name declared here is
   exported (see ../exports.map); nothing else is. */
#ifndef HOSTCALL_H
#define HOSTCALL_H

#ifdef __cplusplus
extern "C" {
#endif

#define HC_EXPORT __attribute__((visibility("default")))

/* Only the result-table builders take a Lua state; the agent that calls them
   has its own Lua headers. */
struct lua_State;

/* Entry point of the Lua module. */
HC_EXPORT int luaopen_hostcall(struct lua_State *L);

#ifdef __cplusplus
}
#endif

#endif
