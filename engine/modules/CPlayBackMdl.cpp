#include "engine/modules/CPlayBackMdl.h"

CPlayBackMdl::CPlayBackMdl(CProcessBase* router) : CProcessBase(router, false) {}
