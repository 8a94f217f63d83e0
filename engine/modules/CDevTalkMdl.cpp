#include "engine/modules/CDevTalkMdl.h"

CDevTalkMdl::CDevTalkMdl(CProcessBase* router) : CProcessBase(router, false) {}
