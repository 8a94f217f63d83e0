// Every protocol family this build of the simulator serves. A new front end adds one line.
#include "tools/devsim/core/CDeviceSimulator.h"
#include "tools/devsim/dravonet/CDravonetFrontEnd.h"
#include "tools/devsim/korvanet/CKorvanetFrontEnd.h"
#include "tools/devsim/rtsp/frontend/CRtspFrontEnd.h"

namespace devsim {

void RegisterBuiltinFamilies(CDeviceSimulator& simulator)
{
    RegisterKorvanetFamily(simulator);
    RegisterRtspFamily(simulator);
    RegisterDravonetFamily(simulator);
}

}  // namespace devsim
