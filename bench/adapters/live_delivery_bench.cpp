// Live stream delivery: 16 channels of 704x576 at 25 fps from an in-process devsim.
//
// BM_DevsimAlone: devsim serving the 16 streams to bare protocol readers (the floor: what the
// simulated devices and the socket reads cost).
// BM_QarnsdkDelivery: the same 16 streams through the Korvanet stand-in and Qarnsdk to the
// contract's data callback, as the engine receives them.
// Both report process CPU time per delivered frame (cpu_us_per_frame); the difference is what
// the client side of the path costs.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <ctime>
#include <thread>
#include <vector>

#include "adapters/contract/QarnContract.h"
#include "platform/korvanet/wire/KorvanetSocket.h"
#include "platform/loader/CDynamicLibrary.h"
#include "tools/devsim/core/CDeviceSimulator.h"
#include "tools/devsim/core/CEncodedMediaSource.h"

namespace {

constexpr int kChannels = 16;
// Both benchmarks sleep for this time and Report divides by it, so the three must keep using the
// same constant.
constexpr auto kRunTime = std::chrono::seconds(3);

double ProcessCpuSeconds()
{
    // Counts the CPU time of all threads in the process, and so includes the simulator, which runs
    // in it. That is why the simulator's share is measured separately.
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

std::shared_ptr<devsim::CEncodedMediaSource> PreparedMedia()
{
    // Built on the first call and shared by both benchmarks, so they serve the same media and the
    // second does not prepare it again.
    static auto media = [] {
        auto source = std::make_shared<devsim::CEncodedMediaSource>();
        std::vector<devsim::SimStreamShape> shapes;
        for (int channel = 0; channel < kChannels; ++channel) {
            shapes.push_back({channel, 704, 576, 25});
        }
        source->Prepare(shapes, 4);
        // The loops returned are not used; asking for each one here keeps that work ahead of the
        // measurement.
        for (const auto& shape : shapes) {
            source->VideoLoop(shape);
        }
        return source;
    }();
    return media;
}

std::unique_ptr<devsim::CDeviceSimulator> StartDevice()
{
    auto simulator = std::make_unique<devsim::CDeviceSimulator>(PreparedMedia());
    devsim::DeviceSpec spec;
    spec.name = "dvr";
    spec.channels = kChannels;
    std::string error;
    // The reason for a failure is not passed on; callers see only null and skip their benchmark.
    if (!simulator->AddDevice(spec, error)) {
        return nullptr;
    }
    return simulator;
}

void Report(benchmark::State& state, double cpu, int64_t frames, int64_t bytes)
{
    state.counters["frames"] = static_cast<double>(frames);
    // A full run is 16 channels at 25 fps for 3 s, which is 1200 frames and an fps_total of 400.
    // With 0.6 s of CPU time, cpu_us_per_frame would be 500.
    state.counters["fps_total"] = static_cast<double>(frames) / std::chrono::duration<double>(kRunTime).count();
    state.counters["cpu_us_per_frame"] = frames > 0 ? cpu * 1e6 / static_cast<double>(frames) : 0.0;
    state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}

void BM_DevsimAlone(benchmark::State& state)
{
    auto simulator = StartDevice();
    if (!simulator) {
        state.SkipWithError("devsim did not start");
        return;
    }
    using namespace korvanet::wire;
    for (auto _ : state) {
        // Log in once on the wire, then open the 16 streams as bare readers.
        CSocketFd control = ConnectLoopback("127.0.0.1", simulator->Port("dvr"), 2000, nullptr);
        LoginRequest login{};
        CopyText(login.user, sizeof login.user, "admin");
        CopyText(login.password, sizeof login.password, "admin");
        FrameHeader header{};
        std::vector<uint8_t> payload;
        SendMessage(control.Get(), kLogin, 0, 1, &login, sizeof login);
        RecvMessage(control.Get(), header, payload);
        LoginReply reply{};
        // Copies no more than was received; whatever a short reply leaves out stays zero.
        std::memcpy(&reply, payload.data(), std::min(payload.size(), sizeof reply));

        std::atomic<int64_t> frames{0};
        std::atomic<int64_t> bytes{0};
        std::vector<CSocketFd> sockets;
        std::vector<std::thread> readers;
        // Taken after the login but before the streams are opened, so the cost of opening them is
        // part of the result, as in BM_QarnsdkDelivery.
        const double cpuStart = ProcessCpuSeconds();
        for (int channel = 0; channel < kChannels; ++channel) {
            CSocketFd fd = ConnectLoopback("127.0.0.1", simulator->Port("dvr"), 2000, nullptr);
            StreamOpenRequest open{};
            // The token from the login reply ties each stream connection to that login.
            std::memcpy(open.token, reply.token, kTokenSize);
            open.channel = channel;
            SendMessage(fd.Get(), kStreamOpen, 0, 0, &open, sizeof open);
            // Read before the move, which leaves fd without its socket. The vector owns the
            // descriptor and must outlive the reader thread that uses the number.
            const int raw = fd.Get();
            sockets.push_back(std::move(fd));
            readers.emplace_back([raw, &frames, &bytes] {
                FrameHeader h{};
                std::vector<uint8_t> p;
                // Runs until receiving fails, which the Shutdown below brings about. Messages
                // other than media frames are read but not counted.
                while (RecvMessage(raw, h, p)) {
                    if (h.type == kMediaFrame) {
                        ++frames;
                        bytes += static_cast<int64_t>(p.size());
                    }
                }
            });
        }
        std::this_thread::sleep_for(kRunTime);
        // CPU time and frame count are taken together before teardown, so closing the streams does
        // not weigh on the cost per frame.
        const double cpu = ProcessCpuSeconds() - cpuStart;
        const int64_t delivered = frames.load();
        // Shutting down wakes readers blocked in a receive while the descriptors stay open.
        // Closing them here could let a number be reused under a running thread.
        for (auto& fd : sockets) {
            fd.Shutdown();
        }
        // The threads refer to the local counters, so they must have ended before this iteration
        // does.
        for (auto& reader : readers) {
            reader.join();
        }
        Report(state, cpu, delivered, bytes.load());
    }
}

struct Counter {
    std::atomic<int64_t> frames{0};
    std::atomic<int64_t> bytes{0};
};

void OnData(int32_t, int32_t, char*, int32_t length, void* user)
{
    // user is the Counter given to Qarn_StartRealPlay. Its fields are atomic because the benchmark
    // thread reads them while frames arrive.
    auto* counter = static_cast<Counter*>(user);
    ++counter->frames;
    counter->bytes += length;
}

void BM_QarnsdkDelivery(benchmark::State& state)
{
    auto simulator = StartDevice();
    if (!simulator) {
        state.SkipWithError("devsim did not start");
        return;
    }
    CDynamicLibrary library;
    if (!library.Open(QARNSDK_LIBRARY)) {
        state.SkipWithError(library.LastError().c_str());
        return;
    }
    // The pointer types come from the contract's declarations, so a changed signature there shows
    // up when this is compiled.
    auto init = library.Resolve<decltype(&Qarn_InitSDK)>("Qarn_InitSDK");
    auto uninit = library.Resolve<decltype(&Qarn_UnInitSDK)>("Qarn_UnInitSDK");
    auto loginDevice = library.Resolve<decltype(&Qarn_LoginDevice)>("Qarn_LoginDevice");
    auto start = library.Resolve<decltype(&Qarn_StartRealPlay)>("Qarn_StartRealPlay");
    auto stop = library.Resolve<decltype(&Qarn_StopRealPlay)>("Qarn_StopRealPlay");
    init(0);
    for (auto _ : state) {
        LOGIN_RESULT_INFO info{};
        const int32_t login = loginDevice("127.0.0.1", simulator->Port("dvr"), "admin", "admin", &info, 0);
        // A login handle of 0 means failure. Leaving by break rather than return still reaches
        // uninit.
        if (login == 0) {
            state.SkipWithError("login failed");
            break;
        }
        Counter counter;
        std::vector<int32_t> handles;
        const double cpuStart = ProcessCpuSeconds();
        for (int channel = 0; channel < kChannels; ++channel) {
            handles.push_back(start(login, channel, REAL_STREAM_MAIN, 0, &OnData, &counter));
        }
        std::this_thread::sleep_for(kRunTime);
        const double cpu = ProcessCpuSeconds() - cpuStart;
        const int64_t delivered = counter.frames.load();
        // Handles were stored in channel order, so the index is also the channel number. The
        // streams are stopped while counter still exists, since the callback writes to it.
        for (size_t i = 0; i < handles.size(); ++i) {
            stop(handles[i], login, static_cast<int32_t>(i));
        }
        Report(state, cpu, delivered, counter.bytes.load());
    }
    uninit();
}

// One iteration is enough because it already covers the fixed run time. Wall time is reported
// because this thread spends nearly all of it asleep.
BENCHMARK(BM_DevsimAlone)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_QarnsdkDelivery)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
