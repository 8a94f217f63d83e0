// RTP frame reassembly throughput for a 1080p H.264 stream at 4 Mbit/s and 25 frames per second
// (one key frame a second): packets per second and bytes per second through CRtpStreamHolder,
// frames rebuilt into pool blocks and handed to a listener that only counts them.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "adapters/yuttosdk/CPacketManagerImp.h"
#include "adapters/yuttosdk/CRtpStreamHolder.h"
#include "adapters/yuttosdk/RTPTransListener.h"
#include "tools/devsim/rtsp/CH264RtpPacketizer.h"

namespace {

class CountingListener : public RTPTransListener {
public:
    void OnFrame(int, uint8_t*, int length) override { bytes += static_cast<uint64_t>(length); }
    uint64_t bytes = 0;
};

// An SPS of 1920x1080 progressive (120 x 68 macroblocks, bottom crop 4), baseline profile.
std::vector<uint8_t> Sps1080p()
{
    std::vector<uint8_t> bits;
    auto put = [&bits](uint32_t value, int n) {
        for (int i = n - 1; i >= 0; --i)
            bits.push_back(static_cast<uint8_t>((value >> i) & 1));
    };
    auto ue = [&put](uint32_t v) {
        const uint32_t x = v + 1;
        int len = 0;
        while ((x >> len) > 1)
            ++len;
        put(0, len);
        put(x, len + 1);
    };
    put(66, 8), put(0xC0, 8), put(40, 8), ue(0);  // profile, constraints, level, id
    ue(4), ue(2), ue(1), put(0, 1);               // frame_num bits, poc type 2, refs, gaps
    ue(119), ue(67), put(1, 1), put(1, 1);        // 120 x 68 macroblocks, frame_mbs_only, direct 8x8
    put(1, 1), ue(0), ue(0), ue(0), ue(4);        // cropping: bottom 4
    put(0, 1), put(1, 1);                         // no VUI, stop bit
    while (bits.size() % 8 != 0)
        bits.push_back(0);
    std::vector<uint8_t> nal{0x67};
    for (size_t i = 0; i < bits.size(); i += 8) {
        uint8_t byte = 0;
        for (size_t b = 0; b < 8; ++b)
            byte = static_cast<uint8_t>(byte << 1 | bits[i + b]);
        nal.push_back(byte);
    }
    return nal;
}

// Ten seconds of the stream as RTP packets: per second a key frame of about 80 KB (SPS, PPS,
// IDR) and 24 predicted frames sharing the rest of 500 KB.
std::vector<std::vector<uint8_t>> MakeStream(size_t& payloadBytes)
{
    constexpr int kFps = 25;
    constexpr int kSeconds = 10;
    constexpr size_t kBytesPerSecond = 4'000'000 / 8;
    constexpr size_t kKeyBytes = 80'000;
    constexpr size_t kPredictedBytes = (kBytesPerSecond - kKeyBytes) / (kFps - 1);
    std::mt19937 random(1080);
    devsim::CH264RtpPacketizer packetizer(0x1080, 1);
    std::vector<std::vector<uint8_t>> packets;
    payloadBytes = 0;
    for (int frame = 0; frame < kFps * kSeconds; ++frame) {
        const bool key = frame % kFps == 0;
        std::vector<uint8_t> au;
        auto nal = [&au](const std::vector<uint8_t>& bytes) {
            au.insert(au.end(), {0, 0, 0, 1});
            au.insert(au.end(), bytes.begin(), bytes.end());
        };
        if (key) {
            nal(Sps1080p());
            nal({0x68, 0xCE, 0x3C, 0x80});
        }
        std::vector<uint8_t> slice(key ? kKeyBytes : kPredictedBytes);
        slice[0] = key ? 0x65 : 0x41;
        for (size_t i = 1; i < slice.size(); ++i)
            slice[i] = static_cast<uint8_t>(random() | 0x04);  // no start-code look-alikes
        nal(slice);
        payloadBytes += au.size();
        packetizer.Packetize(au.data(), au.size(), static_cast<uint32_t>(frame) * 3600u, key, packets);
    }
    return packets;
}

void BM_Reassembly1080p4Mbps(benchmark::State& state)
{
    size_t payloadBytes = 0;
    const auto packets = MakeStream(payloadBytes);
    size_t packetBytes = 0;
    for (const auto& p : packets)
        packetBytes += p.size();
    CPacketManagerImp pool;
    CountingListener listener;
    for (auto _ : state) {
        CRtpStreamHolder holder(&listener, pool);
        for (const auto& p : packets)
            holder.InputPacket(4, p.data(), static_cast<int>(p.size()));
        benchmark::DoNotOptimize(listener.bytes);
        if (holder.Decoder().Width() != 1920 || holder.Decoder().Height() != 1080)
            state.SkipWithError("the stream's picture size was not read");
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * packets.size()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * packetBytes));
    state.counters["delivered_bytes_per_stream"] = static_cast<double>(listener.bytes) / static_cast<double>(state.iterations());
    state.counters["packets_per_stream_second"] = static_cast<double>(packets.size()) / 10.0;
    state.counters["realtime_factor"] = benchmark::Counter(static_cast<double>(state.iterations()) * 10.0,
                                                           benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Reassembly1080p4Mbps)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
