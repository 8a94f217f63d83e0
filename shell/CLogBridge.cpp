/*
 * Delegates the installation to the core's message routing, keeping no state.
 */
#include "shell/CLogBridge.h"

#include "core/log/LogMessageRouting.h"

void CLogBridge::Install()
{
    RouteMessagesToLog();
}
