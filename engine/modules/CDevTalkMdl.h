#pragma once

#include "engine/router/CProcessBase.h"

// The talk module: two-way audio with a device.
// Until its handlers arrive it answers every request -1 (the base class) and ignores notices.
class CDevTalkMdl : public CProcessBase {
    Q_OBJECT
public:
    explicit CDevTalkMdl(CProcessBase* router);
};
