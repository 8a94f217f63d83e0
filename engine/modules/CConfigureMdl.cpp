#include "engine/modules/CConfigureMdl.h"

CConfigureMdl::CConfigureMdl(CProcessBase* router) : CProcessBase(router, false) {}
