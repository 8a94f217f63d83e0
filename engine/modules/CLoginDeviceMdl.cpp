#include "engine/modules/CLoginDeviceMdl.h"

CLoginDeviceMdl::CLoginDeviceMdl(CProcessBase* router) : CProcessBase(router, false) {}
