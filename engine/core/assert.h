#pragma once
// Engine invariants and API misuse checks.
//
// VORX_ASSERT(cond && "message") stops a debug build with the message; release builds compile it
// out. API misuse is asserted and then guarded with a safe no-op by the caller, so a player
// never sees a crash.

#include <cstdio>
#include <cstdlib>

#ifdef NDEBUG
#define VORX_ASSERT(cond) ((void)0)
#else
#define VORX_ASSERT(cond)                                                                        \
    ((cond) ? (void)0                                                                            \
            : (std::fprintf(stderr, "%s:%d: assertion failed: %s\n", __FILE__, __LINE__, #cond), \
               std::abort()))
#endif
