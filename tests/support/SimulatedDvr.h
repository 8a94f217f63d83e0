// A DVR served by a devsim simulator in the test's own process, made from the few fields a test
// cares about: its name, its loopback address, its channels and the one account it accepts; and
// that DVR as the device the operator's store holds.
#pragma once

#include "tests/support/TestStore.h"
#include "tools/devsim/core/CDeviceSimulator.h"

#include <gtest/gtest.h>

#include <string>

// The picture of the DVR's sub-streams; left at 0, devsim's own size.
struct SubStreamSize {
    int width = 0;
    int height = 0;
};

inline ::testing::AssertionResult AddSimulatedDvr(devsim::CDeviceSimulator& simulator, const std::string& name,
                                                  const std::string& host, int channels,
                                                  const devsim::SimAccount& account, SubStreamSize sub = {})
{
    devsim::DeviceSpec spec;
    spec.name = name;
    spec.host = host;
    spec.channels = channels;
    if (sub.width > 0 && sub.height > 0) {
        spec.subWidth = sub.width;
        spec.subHeight = sub.height;
    }
    spec.accounts.push_back(account);
    std::string error;
    if (!simulator.AddDevice(spec, error))
        return ::testing::AssertionFailure() << error;
    return ::testing::AssertionSuccess();
}

// Loads the open store of the operator and adds the simulated DVR to it as the operator's device,
// logging in as admin, and saves the device file the main window reads; the device's id in *id.
inline ::testing::AssertionResult StoreSimulatedDvr(const devsim::CDeviceSimulator& simulator, const std::string& name,
                                                    const std::string& host, int channels,
                                                    const std::string& password, int* id)
{
    CDataManager* store = CDataManager::Instance();
    store->LoadAll();
    *id = AddTestDevice(TestDevice(name, host).Port(simulator.Port(name)).Channels(channels).Password(password), store);
    if (*id <= 0)
        return ::testing::AssertionFailure() << "the store refused the device " << name;
    if (store->SaveDeviceFile() != 0)
        return ::testing::AssertionFailure() << "the device file was not saved";
    return ::testing::AssertionSuccess();
}
