/*
 * Runs three reader threads against one thread that replaces devices and one that changes them,
 * all on the same store. The readers collect ids, look each one up and keep the snapshots while
 * the records behind them are deleted. The two writers run a fixed number of rounds and are joined
 * first; only then does the stop flag end the readers, which check their remaining snapshots once
 * more.
 */
#include "store_test_util.h"

#include <atomic>
#include <thread>

namespace {

class StoreStressTest : public StoreFixture
{
};

} // namespace

// Readers keep device snapshots and preset copies while other threads delete, re-add and
// change the same devices. Clean under AddressSanitizer: no snapshot ever dangles.
TEST_F(StoreStressTest, ConcurrentGetAndDelete)
{
    constexpr int kDevices = 16;
    constexpr int kRounds = 200;
    for (int i = 0; i < kDevices; ++i) {
        const std::string name = "dev" + std::to_string(i);
        // The name doubles as the address, so both are unique and no add is refused as a
        // duplicate.
        ASSERT_GT(Add(name.c_str(), name.c_str()), 0);
    }

    std::atomic<bool> stop{false};
    std::atomic<int> seen{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r) {
        readers.emplace_back([&] {
            std::vector<CDataManager::DevicePtr> kept;
            while (!stop) {
                std::vector<int> ids;
                for (const auto& d : m_store->GetDevices())
                    ids.push_back(d->ID);
                for (int id : ids) {
                    // The id may have been deleted since the list was taken, so null is a normal
                    // answer here and is skipped.
                    if (CDataManager::DevicePtr d = m_store->GetDevice(id)) {
                        ASSERT_EQ(d->ID, id);
                        ASSERT_EQ(std::strncmp(d->DevName, "dev", 3), 0);
                        kept.push_back(std::move(d));
                        ++seen;
                    }
                    PTZ_PRESET preset{};
                    m_store->GetPreset(MakeChannelKey(id, 0), 1, &preset);
                    CHANNEL_STATUS status{};
                    m_store->GetChannelStatus(MakeChannelKey(id, 0), &status);
                }
                for (auto walk = m_store->FirstDevice(); walk; walk = m_store->NextDevice())
                    ASSERT_GT(walk->ID, 0);
                m_store->GetDeviceByName("dev3");
                // Limits memory use while still keeping many snapshots beyond the deletion of
                // their devices.
                if (kept.size() > 256)
                    kept.clear();
            }
            for (const auto& d : kept)
                ASSERT_EQ(std::strncmp(d->DevName, "dev", 3), 0);
        });
    }

    // Ids start at 1. Every round removes the lowest one and adds one at the top, so the stored
    // ids form a window that moves upwards.
    std::atomic<int> oldest{1};
    std::thread deleter([&] {
        // Deletes the oldest device and adds a new one, so the newest ids are always stored.
        for (int round = 0; round < kRounds; ++round) {
            m_store->DeleteDevice(oldest++);
            const std::string name = "dev" + std::to_string(kDevices + round);
            DEVICE_INFO d = MakeDevice(name.c_str(), name.c_str());
            ASSERT_GT(m_store->AddDevice(&d), 0);
        }
    });
    std::thread changer([&] {
        for (int round = 0; round < kRounds; ++round) {
            // Picks an id within the current window: with oldest at 5 and round 18 it is 5 + 2 =
            // 7. The deleter moves on meanwhile, so the device may be gone, and the result of
            // ModifyDevice is not checked.
            const int id = oldest + round % kDevices;
            m_store->ModifyDevice(id, [round](DEVICE_INFO& d) { d.LoginHandle = round; });
            m_store->SetChannelStatus(MakeChannelKey(id, 0), CHANNEL_STATUS{1, 1, 1});
            PTZ_PRESET preset{};
            preset.number = 1;
            m_store->SetPreset(MakeChannelKey(id, 0), &preset);
            m_store->DelPreset(MakeChannelKey(id, 0), &preset);
            m_store->SaveDevice(id);
        }
    });
    deleter.join();
    changer.join();
    stop = true;
    for (std::thread& t : readers)
        t.join();
    // Guards against a run in which the readers never met a device and so tested nothing.
    EXPECT_GT(seen.load(), 0);
    // Each round deletes one device and adds one, so the count is back at 16 after all 200 rounds.
    EXPECT_EQ(m_store->GetDevices().size(), static_cast<size_t>(kDevices));
}
