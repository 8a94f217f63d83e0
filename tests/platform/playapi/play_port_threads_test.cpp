// A port called from several threads at once: a start or close that comes while another thread
// is stopping the port waits until the stop is complete, and then does what it says.
#include "PictureCollector.h"
#include "TestStreamEncoder.h"

#include "platform/playapi/PlayPort.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

namespace {

using testing_playapi::PictureCollector;
using testing_playapi::StreamSpec;

// Paces without waiting until the test holds it; then the next pacing wait stays in the port's
// condition (the port's lock let go) until the port wakes it, and after that stays, without the
// port's lock, until the test lets go. So the test can keep the decode thread alive in the middle
// of a stop.
class HoldingClock final : public playapi::PlayClock {
public:
    TimePoint Now() override
    {
        std::lock_guard lock(m_mutex);
        return m_now;
    }
    void WaitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& portLock, TimePoint deadline) override
    {
        {
            std::lock_guard lock(m_mutex);
            if (!m_hold) {
                m_now = std::max(m_now, deadline);
                return;
            }
            m_holding = true;
            m_changed.notify_all();
        }
        cv.wait(portLock);  // the stop's wake-up
        portLock.unlock();
        {
            std::unique_lock lock(m_mutex);
            m_woken = true;
            m_changed.notify_all();
            m_changed.wait(lock, [this] { return !m_hold; });
        }
        portLock.lock();
    }

    void Hold()
    {
        std::lock_guard lock(m_mutex);
        m_hold = true;
    }
    void Release()
    {
        std::lock_guard lock(m_mutex);
        m_hold = false;
        m_changed.notify_all();
    }
    bool WaitHolding() { return WaitFor([this] { return m_holding; }); }
    bool WaitWoken() { return WaitFor([this] { return m_woken; }); }

private:
    bool WaitFor(const std::function<bool()>& pred)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(20), pred);
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    TimePoint m_now{};
    bool m_hold = false;
    bool m_holding = false;
    bool m_woken = false;
};

struct RaceCase {
    const char* name;
    std::function<bool(playapi::PlayPort&)> call;
    // What must hold once the stop and the call are both done.
    std::function<void(playapi::PlayPort&, PictureCollector&, size_t shownBefore)> check;
};

class PortRaceTest : public ::testing::TestWithParam<RaceCase> {};

TEST_P(PortRaceTest, ACallDuringAStopWaitsForItAndThenHolds)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = dir.filePath("race.bin").toStdString();
    const StreamSpec spec;
    const auto pictures = testing_playapi::EncodePictures(spec, 30);
    ASSERT_EQ(pictures.size(), 30U);
    {
        playapi::PlayPort recorder(40);
        ASSERT_TRUE(recorder.OpenStream(7680000, PLAYAPI_STREAM_REALTIME, nullptr, nullptr, nullptr, 0));
        ASSERT_TRUE(recorder.StartRecord(path));
        const auto bytes = testing_playapi::FrameStream(spec, pictures);
        ASSERT_TRUE(recorder.InputData(bytes.data(), bytes.size()));
        ASSERT_TRUE(recorder.StopRecord());
    }

    HoldingClock clock;
    PictureCollector collector;
    playapi::PlayPort port(41, clock);
    ASSERT_TRUE(port.OpenFile(path, nullptr, &PictureCollector::OnPicture, &collector));
    clock.Hold();  // the first picture is shown at once, the second waits for its time
    ASSERT_TRUE(port.StartPlay());
    ASSERT_TRUE(clock.WaitHolding());
    ASSERT_TRUE(collector.WaitForPictures(1));

    // One thread stops the port; the decode thread is kept alive inside that stop.
    std::thread stopper([&] { EXPECT_TRUE(port.StopPlay()); });
    ASSERT_TRUE(clock.WaitWoken());
    const size_t shownBefore = collector.Pictures().size();

    std::atomic<bool> done{false};
    bool result = false;
    std::thread caller([&] {
        result = GetParam().call(port);
        done = true;
    });
    // Only a call that does not wait for the stop can be back this soon; a correct one is not
    // back before the thread is let go, however long this looks.
    for (int i = 0; i < 100 && !done; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const bool backBeforeTheStopEnded = done.load();
    clock.Release();
    stopper.join();
    caller.join();

    EXPECT_FALSE(backBeforeTheStopEnded) << "returned while the decode thread was still running";
    EXPECT_TRUE(result);
    GetParam().check(port, collector, shownBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Calls, PortRaceTest,
    ::testing::Values(
        RaceCase{"StartPlay", [](playapi::PlayPort& port) { return port.StartPlay(); },
                 [](playapi::PlayPort& port, PictureCollector& collector, size_t shownBefore) {
                     // It really plays again: pictures come from a new decode thread.
                     EXPECT_TRUE(collector.WaitForPictures(shownBefore + 3));
                     EXPECT_TRUE(port.StopPlay());
                 }},
        RaceCase{"CloseFile", [](playapi::PlayPort& port) { return port.CloseFile(); },
                 [](playapi::PlayPort& port, PictureCollector&, size_t) {
                     EXPECT_FALSE(port.IsOpen());
                     EXPECT_FALSE(port.StartPlay()) << "nothing left to play";
                 }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
