#pragma once

#include "engine/router/CProcessBase.h"

// The live-video module: opens, closes and records live video in the windows.
// Until its handlers arrive it answers every request -1 (the base class) and ignores notices.
class CRealPlayMdl : public CProcessBase {
    Q_OBJECT
public:
    explicit CRealPlayMdl(CProcessBase* router);
};
