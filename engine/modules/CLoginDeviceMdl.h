#pragma once

#include "engine/router/CProcessBase.h"

// The device login module: logs devices in and out, watches alarms and lost connections.
// Until its handlers arrive it answers every request -1 (the base class) and ignores notices.
class CLoginDeviceMdl : public CProcessBase {
    Q_OBJECT
public:
    explicit CLoginDeviceMdl(CProcessBase* router);
};
