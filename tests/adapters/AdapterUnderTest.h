// One adapter library as the conformance suite sees it: where it lies, which devsim family
// serves its devices, and which optional parts of the contract it carries out.
#pragma once

#include <string>
#include <vector>

struct AdapterUnderTest {
    std::string name;          // for test names
    std::string libraryPath;   // the shared library to load
    std::string family;        // devsim family that serves its devices
    int sdkType = 0;           // factory number given to Qarn_InitSDK
    bool searchesRecords = true;
    bool talks = true;
    bool reportsAlarms = true;
    int deviceType = 1;        // DEVICE_TYPE its logins report for the suite's device
    bool loginKeepsSession = true;  // a login holds a session on the device until logout
    bool syncsTime = true;

    // Optional parts the later suites check; an adapter opts in once devsim serves them for it.
    bool searchesPictures = false;      // record types above 10 find snapshots
    bool picturesKeepAskedType = true;  // a snapshot's entry carries the type asked for (else 0)
    bool controlsPlayback = false;      // pause and seek (and speed, below) show in devsim's playback log
    bool controlsSpeed = true;          // faster and slower reach the device
    bool seekNeedsMinusOne = true;      // a seek with neither position -1 sends nothing and fails
    int seekUnitsPerSecond = 64;        // a by-time playback's seek position per second of recording
    bool reportsPlaybackProgress = true;  // a playback reports positions, and -1 at its end
    bool filePlaybackTakesChannel = true; // a file's playback plays the channel argument (else the file's)
    bool downloadsWhole = false;        // a download arrives whole and its progress reaches the end
    bool downloadEndsWithMinusOne = true; // ... and then reports -1 (else it rests at the total)
    bool progressCountsFileBytes = true;  // the total is the file's size (else the device's bytes)
    std::string discoveryPortVariable;  // environment variable naming the discovery port; empty: no LAN search
    int foundDeviceType = 1;            // DEVICE_TYPE a LAN search reports for the suite's device
    bool reportsDiskAlarms = false;     // disk full and disk error reach the message callback
    bool messagesNameChannels = false;  // a device message names one channel (else it carries whole arrays)
};

// Every adapter built in this tree (AdapterList.cpp).
std::vector<AdapterUnderTest> AdaptersUnderTest();

#include <ostream>

// Test names and messages show the adapter's name, not the record's bytes.
inline void PrintTo(const AdapterUnderTest& adapter, std::ostream* out)
{
    *out << adapter.name;
}
