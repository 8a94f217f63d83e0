#include "AdapterUnderTest.h"

std::vector<AdapterUnderTest> AdaptersUnderTest()
{
    std::vector<AdapterUnderTest> adapters;
#ifdef QARNSDK_LIBRARY
    adapters.push_back({"Qarnsdk", QARNSDK_LIBRARY, "korvanet", 0, true, true, true});
#endif
    return adapters;
}
