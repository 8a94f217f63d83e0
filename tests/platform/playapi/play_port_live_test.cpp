// Real-time stream ports stay live: a consumer slower than the stream costs dropped frames, never
// a growing delay, and a full buffer drops whole frames instead of cutting one in two.
#include "PictureCollector.h"
#include "StillClock.h"
#include "TestStreamEncoder.h"

#include "platform/playapi/PlayPort.h"

#include <gtest/gtest.h>

#include <string_view>
#include <thread>
#include <unordered_map>

namespace {

using testing_playapi::EncodedPicture;
using testing_playapi::PictureCollector;
using testing_playapi::StreamSpec;
using Duration = playapi::PlayClock::Duration;
using TimePoint = playapi::PlayClock::TimePoint;

size_t HashOf(const char* data, size_t size) { return std::hash<std::string_view>()(std::string_view(data, size)); }

// A live source and a slow viewer on one simulated clock. The source sends a frame every frame
// interval; the viewer spends `work` of simulated time on each picture. The clock moves only when
// the source sends, and only once the port has nothing left to do but wait for the viewer or for
// more data, so the run is the same on any machine.
class SlowViewer final : public playapi::PlayClock {
public:
    SlowViewer(const std::vector<std::vector<uint8_t>>& reference, Duration work) : m_work(work)
    {
        for (size_t i = 0; i < reference.size(); ++i) {
            m_index.emplace(HashOf(reinterpret_cast<const char*>(reference[i].data()), reference[i].size()),
                            static_cast<int>(i));
        }
        m_arrival.resize(reference.size());
    }

    TimePoint Now() override
    {
        std::lock_guard lock(m_mutex);
        return m_now;
    }
    void WaitUntil(std::condition_variable&, std::unique_lock<std::mutex>&, TimePoint deadline) override
    {
        std::lock_guard lock(m_mutex);  // real-time ports never pace; keep time moving if one does
        m_now = std::max(m_now, deadline);
    }

    static void OnPicture(int32_t, const char* buffer, int32_t size, int32_t, int32_t, int32_t, int32_t, void* user)
    {
        auto* self = static_cast<SlowViewer*>(user);
        const auto found = self->m_index.find(HashOf(buffer, static_cast<size_t>(size)));
        std::unique_lock lock(self->m_mutex);
        if (found == self->m_index.end()) {
            ++self->m_wrong;
        } else {
            const int index = found->second;
            self->m_maxLag = std::max(self->m_maxLag, self->m_now - self->m_arrival[static_cast<size_t>(index)]);
            if (index <= self->m_last) {
                ++self->m_outOfOrder;
            }
            self->m_last = index;
        }
        ++self->m_delivered;
        self->m_busyUntil = self->m_now + self->m_work;
        self->m_cv.notify_all();
        self->m_cv.wait(lock, [self] { return self->m_finished || self->m_now >= self->m_busyUntil; });
    }

    // The source's step: one frame interval passes and frame `index` arrives.
    void Advance(Duration step, size_t index)
    {
        {
            std::lock_guard lock(m_mutex);
            m_now += step;
            if (index < m_arrival.size()) {
                m_arrival[index] = m_now;
            }
        }
        m_cv.notify_all();
    }
    // Waits until the port is busy in the viewer or has accounted for every frame sent.
    bool Settle(const playapi::PlayPort& port, uint64_t sent)
    {
        std::unique_lock lock(m_mutex);
        const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!(m_now < m_busyUntil) && m_delivered + port.DroppedFrames() < sent) {
            // Dropped frames are counted without a notification: look again shortly.
            m_cv.wait_for(lock, std::chrono::microseconds(200));
            if (std::chrono::steady_clock::now() > guard) {
                return false;
            }
        }
        return true;
    }

    // The viewer stops looking: pictures still coming are let through at once.
    void Finish()
    {
        {
            std::lock_guard lock(m_mutex);
            m_finished = true;
        }
        m_cv.notify_all();
    }

    Duration MaxLag()
    {
        std::lock_guard lock(m_mutex);
        return m_maxLag;
    }
    uint64_t Delivered()
    {
        std::lock_guard lock(m_mutex);
        return m_delivered;
    }
    int Last()
    {
        std::lock_guard lock(m_mutex);
        return m_last;
    }
    int Wrong()
    {
        std::lock_guard lock(m_mutex);
        return m_wrong;
    }
    int OutOfOrder()
    {
        std::lock_guard lock(m_mutex);
        return m_outOfOrder;
    }

private:
    const Duration m_work;
    std::unordered_map<size_t, int> m_index;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    TimePoint m_now{};
    TimePoint m_busyUntil{};
    std::vector<TimePoint> m_arrival;
    Duration m_maxLag{0};
    uint64_t m_delivered = 0;
    int m_last = -1;
    int m_wrong = 0;
    int m_outOfOrder = 0;
    bool m_finished = false;
};

TEST(LivePortTest, AViewerSlowerThanTheStreamStaysWithinASecondForThirtySeconds)
{
    const StreamSpec spec{160, 120, 25, 25, framing::kVideoCodecH264};
    constexpr int kFrames = 30 * 25;
    const std::vector<EncodedPicture> pictures = testing_playapi::EncodePictures(spec, kFrames);
    ASSERT_EQ(pictures.size(), static_cast<size_t>(kFrames));
    const auto reference = testing_playapi::ReferenceDecode(spec, pictures);
    ASSERT_EQ(reference.size(), static_cast<size_t>(kFrames));

    const Duration interval(1000000 / spec.fps);
    SlowViewer viewer(reference, 3 * interval);  // a third of the stream's rate
    playapi::PlayPort port(11, viewer);
    // However the test ends, the viewer lets the port's thread go before the port is closed.
    struct FinishOnExit {
        SlowViewer& viewer;
        ~FinishOnExit() { viewer.Finish(); }
    } finishOnExit{viewer};
    ASSERT_TRUE(port.OpenStream(7680000, PLAYAPI_STREAM_REALTIME, &SlowViewer::OnPicture, &viewer, nullptr, 0));
    ASSERT_TRUE(port.StartPlay());
    for (size_t i = 0; i < pictures.size(); ++i) {
        viewer.Advance(interval, i);
        const auto framed = testing_playapi::FramePicture(spec, pictures[i]);
        ASSERT_TRUE(port.InputData(framed.data(), framed.size()));
        ASSERT_TRUE(viewer.Settle(port, i + 1)) << "frame " << i;
    }
    // The stream has ended: let the viewer finish what it was given.
    for (int i = 0; i < 100 && viewer.Delivered() + port.DroppedFrames() < pictures.size(); ++i) {
        viewer.Advance(interval, pictures.size());
        ASSERT_TRUE(viewer.Settle(port, pictures.size()));
    }
    viewer.Finish();
    ASSERT_TRUE(port.StopPlay());

    EXPECT_LT(viewer.MaxLag(), std::chrono::seconds(1));
    EXPECT_EQ(viewer.Delivered() + port.DroppedFrames(), pictures.size()) << "every frame shown or counted";
    EXPECT_GT(port.DroppedFrames(), 0U);
    EXPECT_GT(viewer.Delivered(), pictures.size() / 6) << "still showing pictures";
    EXPECT_GE(viewer.Last(), kFrames - spec.gop) << "still live at the end";
    EXPECT_EQ(viewer.Wrong(), 0) << "every picture shown is one the stream holds";
    EXPECT_EQ(viewer.OutOfOrder(), 0);
    EXPECT_EQ(port.DecodeErrors(), 0U);
}

// Adapters hand a frame's header and payload over in two calls and do not offer refused bytes
// again. A full real-time buffer must never take one half and refuse the other.
TEST(LivePortTest, AFullBufferDropsWholeFramesWhenHeaderAndPayloadComeApart)
{
    const StreamSpec spec{640, 480, 25, 10, framing::kVideoCodecH264};
    const std::vector<EncodedPicture> pictures = testing_playapi::EncodePictures(spec, 60);
    ASSERT_EQ(pictures.size(), 60U);
    const auto reference = testing_playapi::ReferenceDecode(spec, pictures);
    ASSERT_EQ(reference.size(), 60U);
    ASSERT_GT(testing_playapi::FrameStream(spec, pictures).size(), static_cast<size_t>(PLAYAPI_MIN_SOURCE_BUFFER))
        << "the test stream must overflow the smallest buffer";

    PictureCollector collector;
    testing_playapi::StillClock clock;  // what is kept is decided by the buffer, not by lateness
    playapi::PlayPort port(12, clock);
    ASSERT_TRUE(port.OpenStream(PLAYAPI_MIN_SOURCE_BUFFER, PLAYAPI_STREAM_REALTIME, &PictureCollector::OnPicture,
                                &collector, nullptr, 0));
    // Not playing yet, so the buffer overflows.
    for (const EncodedPicture& p : pictures) {
        const auto framed = testing_playapi::FramePicture(spec, p);
        const size_t header = p.key ? framing::kKeyHeaderSize : framing::kShortHeaderSize;
        EXPECT_TRUE(port.InputData(framed.data(), header));
        EXPECT_TRUE(port.InputData(framed.data() + header, framed.size() - header));
    }
    EXPECT_LE(port.SourceBufferFill(), PLAYAPI_MIN_SOURCE_BUFFER);
    EXPECT_GT(port.DroppedFrames(), 0U);
    const int queued = port.BufferValue(PLAYAPI_BUF_VIDEO_SOURCE);
    ASSERT_GT(queued, 0);
    ASSERT_TRUE(port.StartPlay());
    ASSERT_TRUE(collector.WaitForPictures(static_cast<size_t>(queued)));
    ASSERT_TRUE(port.StopPlay());

    // The newest frames are the ones kept, from a key frame on, each whole.
    const auto delivered = collector.Pictures();
    ASSERT_EQ(delivered.size(), static_cast<size_t>(queued));
    const size_t first = pictures.size() - delivered.size();
    EXPECT_TRUE(pictures[first].key);
    for (size_t i = 0; i < delivered.size(); ++i) {
        EXPECT_EQ(delivered[i].yuv, reference[first + i]) << "picture " << first + i;
    }
    EXPECT_EQ(port.SkippedBytes(), 0U);
    EXPECT_EQ(port.DecodeErrors(), 0U);
}

}  // namespace
