#include "engine/modules/CRealPlayMdl.h"

CRealPlayMdl::CRealPlayMdl(CProcessBase* router) : CProcessBase(router, false) {}
