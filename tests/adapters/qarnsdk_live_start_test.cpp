// Qarnsdk's live start when the vendor will not take the data callback. The test program puts its
// own Korvanet_SetRealDataCallback in front of the vendor library's (it exports that one symbol,
// so the adapter it loads binds to it) and can make it refuse once.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include "CAdapterLibrary.h"
#include "tests/support/TestWait.h"
#include "tools/devsim/core/CDeviceSimulator.h"
#include "tools/devsim/core/CPlaceholderMediaSource.h"

namespace {

std::atomic<bool> g_refuseNextInstall{false};
std::atomic<int> g_refusals{0};

}  // namespace

using KorvanetDataCallback = int32_t (*)(int32_t, int32_t, char*, int32_t, void*);

extern "C" __attribute__((visibility("default"))) bool Korvanet_SetRealDataCallback(int32_t stream,
                                                                                    KorvanetDataCallback fn,
                                                                                    void* user)
{
    if (g_refuseNextInstall.exchange(false)) {
        ++g_refusals;
        return false;
    }
    using Real = bool (*)(int32_t, KorvanetDataCallback, void*);
    static Real real = [] {
        void* library = dlopen("libkorvanet.so", RTLD_NOW | RTLD_NOLOAD);
        return library != nullptr ? reinterpret_cast<Real>(dlsym(library, "Korvanet_SetRealDataCallback")) : nullptr;
    }();
    return real != nullptr && real(stream, fn, user);
}

#ifdef QARNSDK_LIBRARY

namespace {

TEST(QarnsdkLiveStart, AStreamWhoseDataCallbackCannotBeInstalledIsClosedAndTheStartFails)
{
    CAdapterLibrary lib;
    std::string error;
    ASSERT_TRUE(lib.Load(QARNSDK_LIBRARY, error)) << error;
    devsim::CDeviceSimulator simulator(std::make_shared<devsim::CPlaceholderMediaSource>());
    devsim::DeviceSpec spec;
    spec.name = "dev";
    spec.channels = 4;
    ASSERT_TRUE(simulator.AddDevice(spec, error)) << error;
    ASSERT_TRUE(lib.Qarn_InitSDK(0));
    LOGIN_RESULT_INFO info{};
    const int32_t login = lib.Qarn_LoginDevice("127.0.0.1", simulator.Port("dev"), "admin", "admin", &info, 0);
    ASSERT_NE(login, 0);
    auto onData = [](int32_t, int32_t, char*, int32_t, void*) {};
    auto openStreams = [&] { return simulator.Device("dev")->OpenStreams().load(); };

    g_refuseNextInstall = true;
    EXPECT_EQ(lib.Qarn_StartRealPlay(login, 1, 1, 0, onData, nullptr), 0);
    EXPECT_EQ(g_refusals.load(), 1) << "the adapter reached the vendor's install";
    // The device sees the stream closed again (the vendor's stop waits for its thread).
    testwait::PollUntil([&] { return openStreams() == 0; }, 10000);
    EXPECT_EQ(openStreams(), 0) << "the stream was left open";

    // The next start works as ever.
    const int32_t handle = lib.Qarn_StartRealPlay(login, 1, 1, 0, onData, nullptr);
    EXPECT_NE(handle, 0);
    EXPECT_TRUE(lib.Qarn_StopRealPlay(handle, login, 1));
    lib.Qarn_Logout(login);
    lib.Qarn_UnInitSDK();
}

}  // namespace

#endif
