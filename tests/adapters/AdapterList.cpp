#include "AdapterUnderTest.h"

std::vector<AdapterUnderTest> AdaptersUnderTest()
{
    std::vector<AdapterUnderTest> adapters;
#ifdef QARNSDK_LIBRARY
    adapters.push_back({"Qarnsdk", QARNSDK_LIBRARY, "korvanet", 0, true, true, true});
#endif
#ifdef YUTTOSDK_LIBRARY
    // IP cameras over RTSP: no record search, talk or device messages; every login reports an
    // IPC; a login is checked and closed (streams hold their own sessions); no clock setting.
    adapters.push_back({"Yuttosdk", YUTTOSDK_LIBRARY, "rtsp", 6, false, false, false, 2, false, false});
#endif
#ifdef BRENNSDK_LIBRARY
    adapters.push_back({"Brennsdk", BRENNSDK_LIBRARY, "dravonet", 3, true, true, true, 0, true, false});
#endif
    return adapters;
}
