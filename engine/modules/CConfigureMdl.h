#pragma once

#include "engine/router/CProcessBase.h"

// The configuration module: PTZ, presets and cruises, device and decoder configuration, device search.
// Until its handlers arrive it answers every request -1 (the base class) and ignores notices.
class CConfigureMdl : public CProcessBase {
    Q_OBJECT
public:
    explicit CConfigureMdl(CProcessBase* router);
};
