#pragma once

#include "core/hub/ProcessMsg.h"

#include <cstddef>
#include <cstdint>

// Engine modules by number: the source and destination words of MODULE_MSG.
enum MODULE_ID : int32_t {
    MODULE_ROUTER = 0,
    MODULE_REALPLAY = 1,
    MODULE_TALK = 2,
    MODULE_PLAYBACK = 3,
    MODULE_CONFIGURE = 4,
    MODULE_NONE = 5,  // handled by the router itself, as 0
    MODULE_UI = 6,    // the user interface: the router's UI callback
    MODULE_LOGIN = 7,
};

// A PROCESS_MSG inside the engine, with the module that sent it and the one it goes to.
// Copied whole at every hop.
struct MODULE_MSG {
    PROCESS_MSG msg;
    int32_t source;       // MODULE_ID
    int32_t destination;  // MODULE_ID

    static MODULE_MSG Make(int32_t type, int32_t kind, int32_t source, int32_t destination)
    {
        MODULE_MSG m{};
        m.msg = PROCESS_MSG::Make(type, kind);
        m.source = source;
        m.destination = destination;
        return m;
    }
};

static_assert(sizeof(MODULE_MSG) == 580, "MODULE_MSG is PROCESS_MSG and two words");
static_assert(offsetof(MODULE_MSG, source) == 572);
static_assert(offsetof(MODULE_MSG, destination) == 576);
