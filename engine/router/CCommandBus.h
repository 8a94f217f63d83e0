#pragma once

#include "core/hub/ProcessMsg.h"

#include <functional>

// The one road from pages and operation handles to the engine. The main window installs its
// command sender at start-up; until then (and in tests without a shell) a command takes the road
// the sender would: a request (kind 0) is kept in the hub, which writes its id into the record,
// then every record is posted to the hub's router.
//
// Pages and handles sit below the shell and never include it; they call CCommandBus::Send.
// Callable from any thread.
class CCommandBus {
public:
    using Sender = std::function<int(PROCESS_MSG& msg)>;

    // Returns what the sender returns (0 from the default road). The caller may read the
    // request id from msg.id afterwards and reuse the record at once.
    static int Send(PROCESS_MSG& msg);
    // Installs the main window's sender; an empty one restores the default road.
    static void Install(Sender sender);
    // The default road, for a sender that wants to add to it.
    static int SendThroughHub(PROCESS_MSG& msg);
};
