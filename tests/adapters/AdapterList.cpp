#include "AdapterUnderTest.h"

std::vector<AdapterUnderTest> AdaptersUnderTest()
{
    std::vector<AdapterUnderTest> adapters;
#ifdef QARNSDK_LIBRARY
    AdapterUnderTest qarn;
    qarn.name = "Qarnsdk";
    qarn.libraryPath = QARNSDK_LIBRARY;
    qarn.family = "korvanet";
    qarn.sdkType = 0;
    qarn.searchesPictures = true;
    qarn.controlsPlayback = true;
    qarn.downloadsWhole = true;
    qarn.discoveryPortVariable = "KORVANET_DISCOVERY_PORT";
    qarn.messagesNameChannels = true;  // disk messages are not passed on
    adapters.push_back(qarn);
#endif
#ifdef YUTTOSDK_LIBRARY
    // IP cameras over RTSP: no record search, talk or device messages; every login reports an
    // IPC; a login is checked and closed (streams hold their own sessions); no clock setting.
    AdapterUnderTest yutto;
    yutto.name = "Yuttosdk";
    yutto.libraryPath = YUTTOSDK_LIBRARY;
    yutto.family = "rtsp";
    yutto.sdkType = 6;
    yutto.searchesRecords = false;
    yutto.talks = false;
    yutto.reportsAlarms = false;
    yutto.deviceType = 2;
    yutto.loginKeepsSession = false;
    yutto.syncsTime = false;
    adapters.push_back(yutto);
#endif
#ifdef BRENNSDK_LIBRARY
    // The LAN search and disk alarms as for Qarnsdk. Playbacks report no positions and take no
    // speed; a seek goes to the device as it is (a period's in seconds); a file plays its own
    // channel; snapshots come back with type 0; a download's progress rests at its total, where
    // the engine's watchdog takes it as done.
    AdapterUnderTest brenn;
    brenn.name = "Brennsdk";
    brenn.libraryPath = BRENNSDK_LIBRARY;
    brenn.family = "dravonet";
    brenn.sdkType = 3;
    brenn.deviceType = 0;
    brenn.syncsTime = false;
    brenn.discoveryPortVariable = "DRAVONET_DISCOVERY_PORT";
    brenn.foundDeviceType = 1;
    brenn.reportsDiskAlarms = true;
    brenn.searchesPictures = true;
    brenn.picturesKeepAskedType = false;
    brenn.controlsPlayback = true;
    brenn.controlsSpeed = false;
    brenn.seekNeedsMinusOne = false;
    brenn.seekUnitsPerSecond = 1;
    brenn.reportsPlaybackProgress = false;
    brenn.filePlaybackTakesChannel = false;
    brenn.downloadsWhole = true;
    brenn.progressCountsFileBytes = false;  // the file holds the frames re-framed
    adapters.push_back(brenn);
#endif
    return adapters;
}
