#pragma once

#include "engine/router/CProcessBase.h"

// The playback module: record queries, playback and downloads.
// Until its handlers arrive it answers every request -1 (the base class) and ignores notices.
class CPlayBackMdl : public CProcessBase {
    Q_OBJECT
public:
    explicit CPlayBackMdl(CProcessBase* router);
};
