// CStreamSession: frames out of unaligned blocks, download file framing, progress, disk full
// and the watchdog (driven by a manual clock).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "adapters/brennsdk/CStreamSession.h"
#include "core/util/CClock.h"
#include "tools/devsim/dravonet/DravonetPackets.h"

namespace {

struct Progress {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<int32_t> positions;
    int32_t lastTotal = 0;

    bool WaitFor(int32_t position)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10), [&] {
            return std::find(positions.begin(), positions.end(), position) != positions.end();
        });
    }
};

void OnProgress(int32_t, int32_t total, int32_t position, void* user)
{
    auto* progress = static_cast<Progress*>(user);
    std::lock_guard lock(progress->mutex);
    progress->lastTotal = total;
    progress->positions.push_back(position);
    progress->changed.notify_all();
}

struct Delivered {
    std::vector<std::vector<uint8_t>> parts;
};

void OnLive(int32_t, int32_t dataType, char* data, int32_t length, void* user)
{
    EXPECT_EQ(dataType, 2);
    static_cast<Delivered*>(user)->parts.emplace_back(data, data + length);
}

std::vector<uint8_t> Payload(size_t length, uint8_t seed)
{
    std::vector<uint8_t> bytes(length);
    for (size_t i = 0; i < length; ++i) {
        bytes[i] = static_cast<uint8_t>(seed + i * 7);
    }
    return bytes;
}

// A stream of `frames` video frames (a key frame every 10), each followed by an audio packet.
std::vector<uint8_t> StreamRun(int frames, size_t videoBytes = 900)
{
    std::vector<uint8_t> run;
    uint32_t sequence = 0;
    for (int i = 0; i < frames; ++i) {
        const auto video = Payload(videoBytes + static_cast<size_t>(i), static_cast<uint8_t>(i));
        devsim::DravonetVideoFrame frame{i % 10 == 0, 25, 704, 576, 1373000000 + i / 25};
        devsim::AppendDravonetVideo(run, frame, video.data(), static_cast<uint32_t>(video.size()), sequence++);
        const auto audio = Payload(320, static_cast<uint8_t>(100 + i));
        devsim::AppendDravonetAudio(run, frame.when, audio.data(), 320, sequence++);
    }
    return run;
}

void Feed(CStreamSession& session, const std::vector<uint8_t>& run, uint32_t blockBytes)
{
    for (const auto& block : devsim::CutDravonetBlocks(run, 3, blockBytes)) {
        session.InputData(7, 2, block.data(), static_cast<int32_t>(block.size()));
    }
}

std::string TempPath(const char* name)
{
    return ::testing::TempDir() + "brenn_" + name + "_" + std::to_string(::getpid());
}

std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The session downloading into the file at path, as the engine's downloads run: no data callback,
// each report of progress to progress.
::testing::AssertionResult StartDownload(CStreamSession& session, const std::string& path, Progress& progress)
{
    session.SetCallbacks(static_cast<DataCallback>(nullptr), &OnProgress, &progress);
    if (!session.StartFile(path.c_str()))
        return ::testing::AssertionFailure() << "cannot write " << path;
    return ::testing::AssertionSuccess();
}

TEST(StreamSession, LiveFramesComeOutWholeWhateverTheBlockSize)
{
    const auto run = StreamRun(12);
    for (uint32_t blockBytes : {1u, 7u, 1400u, 100000u}) {
        CStreamSession session;
        Delivered delivered;
        session.SetCallbacks(static_cast<RealDataCallback>(&OnLive), nullptr, &delivered);
        Feed(session, run, blockBytes);
        ASSERT_EQ(delivered.parts.size(), 12u * 2 * 2) << blockBytes;  // header + payload, video + audio
        EXPECT_EQ(delivered.parts[0].size(), 16u);
        EXPECT_EQ(delivered.parts[0][3], 0xFD);
        EXPECT_EQ(delivered.parts[1], Payload(900, 0));
        EXPECT_EQ(delivered.parts[2].size(), 8u);
        EXPECT_EQ(delivered.parts[2][3], 0xF0);
        EXPECT_EQ(delivered.parts[3], Payload(320, 100));
        EXPECT_EQ(delivered.parts[4][3], 0xFC);  // the second video frame is predicted
        EXPECT_EQ(delivered.parts[5], Payload(901, 1));
    }
}

TEST(StreamSession, NoConsumerTakesNoFrames)
{
    // With neither a callback nor a file, frames stay in the reader; a callback set afterwards
    // still gets them all, in order.
    CStreamSession session;
    Feed(session, StreamRun(2), 1400);
    Delivered delivered;
    session.SetCallbacks(static_cast<RealDataCallback>(&OnLive), nullptr, &delivered);
    const uint8_t nothing[1] = {0};
    session.InputData(7, 2, nothing, 0);  // an empty block is ignored
    EXPECT_TRUE(delivered.parts.empty());
    Feed(session, StreamRun(1), 1400);
    ASSERT_EQ(delivered.parts.size(), 12u);
    EXPECT_EQ(delivered.parts[1], Payload(900, 0));
}

TEST(StreamSession, DownloadFileHoldsFramedPayloadsAndProgressIsCapped)
{
    const std::string path = TempPath("download");
    Progress progress;
    {
        CStreamSession session;
        ASSERT_TRUE(StartDownload(session, path, progress));
        session.SetTotal(7, 1024, 0);
        Feed(session, StreamRun(3), 1400);
        EXPECT_EQ(session.Done(), 1024u);  // 3000-odd bytes received, capped at the total
        EXPECT_EQ(session.FramesWritten(), 6);
        session.StopFile();
    }
    {
        std::lock_guard lock(progress.mutex);
        ASSERT_EQ(progress.positions.size(), 6u);  // one report per frame written
        EXPECT_EQ(progress.positions.back(), 1024);
        EXPECT_EQ(progress.lastTotal, 1024);
    }
    const auto file = ReadFile(path);
    std::vector<uint8_t> expected;
    for (int i = 0; i < 3; ++i) {
        const auto video = Payload(900 + static_cast<size_t>(i), static_cast<uint8_t>(i));
        const uint8_t key[4] = {0, 0, 1, 0xFD};
        const uint8_t predicted[4] = {0, 0, 1, 0xFC};
        size_t at = expected.size();
        if (i == 0) {
            expected.insert(expected.end(), key, key + 4);
            expected.resize(at + 16);
        } else {
            expected.insert(expected.end(), predicted, predicted + 4);
            expected.resize(at + 8);
        }
        expected.insert(expected.end(), video.begin(), video.end());
        at = expected.size();
        expected.resize(at + 8);
        const auto audio = Payload(320, static_cast<uint8_t>(100 + i));
        expected.insert(expected.end(), audio.begin(), audio.end());
    }
    ASSERT_EQ(file.size(), expected.size());
    // Compare payloads and the start codes; the rest of each header is checked elsewhere.
    size_t at = 0;
    for (int i = 0; i < 6; ++i) {
        ASSERT_EQ(file[at + 0], 0);
        ASSERT_EQ(file[at + 2], 1);
        const size_t headerLength = file[at + 3] == 0xFD ? 16 : 8;
        const size_t payloadLength = i % 2 == 0 ? 900 + static_cast<size_t>(i / 2) : 320;
        EXPECT_TRUE(std::equal(file.begin() + static_cast<std::ptrdiff_t>(at + headerLength),
                               file.begin() + static_cast<std::ptrdiff_t>(at + headerLength + payloadLength),
                               expected.begin() + static_cast<std::ptrdiff_t>(at + headerLength)))
            << "frame " << i;
        at += headerLength + payloadLength;
    }
    std::remove(path.c_str());
}

TEST(StreamSession, EveryFortiethFrameIsFlushed)
{
    const std::string path = TempPath("flush");
    CStreamSession session;
    ASSERT_TRUE(session.StartFile(path.c_str()));
    // Tiny frames: 39 of them stay in the stream's buffer, the 40th flushes all 40.
    std::vector<uint8_t> run;
    for (int i = 0; i < 40; ++i) {
        const uint8_t byte = static_cast<uint8_t>(i);
        devsim::AppendDravonetVideo(run, {false, 25, 704, 576, 0}, &byte, 1, static_cast<uint32_t>(i));
        if (i == 38) {
            Feed(session, run, 1400);
            run.clear();
            struct stat info{};
            ASSERT_EQ(::stat(path.c_str(), &info), 0);
            EXPECT_EQ(info.st_size, 0);
        }
    }
    Feed(session, run, 1400);
    struct stat info{};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_size, 40 * 9);
    session.StopFile();
    std::remove(path.c_str());
}

TEST(StreamSession, TheVendorsEndOfADownloadLeavesTheFileWholeOnDiskBeforeItIsReported)
{
    const std::string path = TempPath("end");
    Progress progress;
    CStreamSession session;
    ASSERT_TRUE(StartDownload(session, path, progress));
    std::vector<uint8_t> run;
    for (int i = 0; i < 10; ++i) {
        const uint8_t byte = static_cast<uint8_t>(i);
        devsim::AppendDravonetVideo(run, {false, 25, 704, 576, 0}, &byte, 1, static_cast<uint32_t>(i));
    }
    const auto total = static_cast<int32_t>(run.size());
    session.SetTotal(7, total, 0);
    Feed(session, run, 1400);
    // Progress at the total is no end yet: only the vendor's own report ends the data.
    {
        std::lock_guard lock(progress.mutex);
        EXPECT_EQ(std::count(progress.positions.begin(), progress.positions.end(), -1), 0);
    }

    // The file's size on disk at the moment the end is reported to the engine.
    struct Probe {
        Progress* progress;
        std::string path;
        off_t size = -1;
    } probe{&progress, path};
    session.SetCallbacks(static_cast<DataCallback>(nullptr),
                         [](int32_t handle, int32_t all, int32_t position, void* user) {
                             auto* p = static_cast<Probe*>(user);
                             struct stat info{};
                             if (position == -1 && ::stat(p->path.c_str(), &info) == 0)
                                 p->size = info.st_size;
                             OnProgress(handle, all, position, p->progress);
                         },
                         &probe);
    session.SetTotal(7, total, total);
    session.SetTotal(7, total, total);  // the stream's end push after its last progress
    {
        std::lock_guard lock(progress.mutex);
        EXPECT_EQ(std::count(progress.positions.begin(), progress.positions.end(), -1), 1) << "reported once";
    }
    EXPECT_EQ(probe.size, 10 * 9) << "every frame on disk when the end is reported";
    session.StopFile();
    std::remove(path.c_str());
}

TEST(StreamSession, AFileThatCannotBeCreatedStartsNothing)
{
    CStreamSession session;
    EXPECT_FALSE(session.StartFile("/nonexistent-folder/x/download.bin"));
    EXPECT_FALSE(session.Writing());
    EXPECT_FALSE(session.StartFile(nullptr));
}

TEST(StreamSession, FullDiskReportsMinusTwoAndEndsTheDownload)
{
    std::FILE* probe = std::fopen("/dev/full", "wb+");
    if (probe == nullptr) {
        GTEST_SKIP() << "no /dev/full";
    }
    std::fclose(probe);
    Progress progress;
    CStreamSession session;
    ASSERT_TRUE(StartDownload(session, "/dev/full", progress));
    session.SetTotal(7, 1 << 30, 0);
    Feed(session, StreamRun(20, 3000), 1400);
    EXPECT_FALSE(session.Writing());
    std::lock_guard lock(progress.mutex);
    const auto full = std::find(progress.positions.begin(), progress.positions.end(), -2);
    ASSERT_NE(full, progress.positions.end());
    // The frame that met the full disk still gets its usual report, and it is the last.
    ASSERT_EQ(std::next(full) + 1, progress.positions.end());
    EXPECT_GT(*std::next(full), 0);
}

TEST(StreamSession, WatchdogReportsAStalledDownload)
{
    CManualClock clock;
    CClockOverride use(clock);
    const std::string path = TempPath("stall");
    Progress progress;
    CStreamSession session;
    session.SetHandle(7);
    ASSERT_TRUE(StartDownload(session, path, progress));
    session.SetTotal(7, 100000, 0);
    Feed(session, StreamRun(1), 1400);
    ASSERT_TRUE(clock.WaitForSleepers(1));

    // 20 s of silence is not yet a stall.
    clock.Advance(20000);
    ASSERT_TRUE(clock.WaitForSleepers(1));
    EXPECT_FALSE(session.Stalled());

    // Data again, then 31 s of silence: the next check marks and reports it once.
    Feed(session, StreamRun(1), 1400);
    for (int i = 0; i < 4 && !session.Stalled(); ++i) {
        clock.Advance(16000);
        ASSERT_TRUE(clock.WaitForSleepers(1));
    }
    // A stall is a failure, never the end of the data (-1), which would pass the cut file as whole.
    ASSERT_TRUE(progress.WaitFor(CStreamSession::kProgressStalled));
    EXPECT_TRUE(session.Stalled());
    EXPECT_EQ(session.Done(), 0xFFFFFFFFu);
    clock.Advance(16000);
    ASSERT_TRUE(clock.WaitForSleepers(1));
    {
        std::lock_guard lock(progress.mutex);
        EXPECT_EQ(std::count(progress.positions.begin(), progress.positions.end(), CStreamSession::kProgressStalled), 1);
        EXPECT_EQ(std::count(progress.positions.begin(), progress.positions.end(), -1), 0);
    }

    // Data flowing again clears the mark and counts on from what had been received.
    Feed(session, StreamRun(1), 1400);
    EXPECT_FALSE(session.Stalled());
    EXPECT_LT(session.Done(), 100000u);
    EXPECT_GT(session.Done(), 0u);
    session.StopFile();
    std::remove(path.c_str());
}

}  // namespace
