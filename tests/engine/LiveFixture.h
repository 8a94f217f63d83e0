// The live media path end to end: the engine through the test shell, the process's SDK
// registry loading the run tree's Qarnsdk and play library, 80 decode channels, an in-process
// devsim on loopback serving encoded test pictures (or placeholder bytes where only the count of
// streams matters), and the manual process clock for the recording watch and reconnects.
#pragma once

#include "core/util/CClock.h"
#include "core/util/CIdRegistry.h"
#include "engine/decode/CDecodeChannelManage.h"
#include "engine/decode/RenderKey.h"
#include "engine/modules/CRealPlayMdl.h"
#include "engine/sdk/CSdkManager.h"
#include "support/CLiveViewHandles.h"
#include "support/CTestShell.h"
#include "tests/support/TestStore.h"
#include "tests/support/TestWait.h"
#include "tools/devsim/core/CDeviceSimulator.h"
#include "tools/devsim/core/CPlaceholderMediaSource.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QSettings>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

class LiveFixture : public ::testing::Test {
protected:
    static constexpr int kQarnFactory = 0;  // Qarnsdk in the run tree's SDKInfo.xml

    struct Storage {
        int miniLimitSpace = 1;
        int packInterval = 0;
        bool cover = false;
    };

    // Placeholder media costs nothing to serve; encoded media decodes to the test picture.
    virtual bool EncodedMedia() const { return true; }

    void SetUp() override
    {
        m_baseKeys = RENDER_KEY::LiveCount();
        ASSERT_TRUE(m_root.Open());
        m_store = m_root.Store();
        WriteStorage(Storage{});

        std::shared_ptr<devsim::IMediaSource> media;
        if (!EncodedMedia())
            media = std::make_shared<devsim::CPlaceholderMediaSource>();
        m_simulator = std::make_unique<devsim::CDeviceSimulator>(media);

        const char* run = std::getenv("ORVANE_RUN_DIR");
        CSdkManager* registry =
            CSdkManager::Adopt(std::make_unique<CSdkManager>(QString::fromUtf8(run ? run : ORVANE_TEST_RUN_DIR) + "/bin"));
        registry->LoadAll();
        ASSERT_NE(registry->GetNetSdk(kQarnFactory), nullptr) << "Qarnsdk is not in the run tree";
        ASSERT_NE(registry->GetPlaySdk(0), nullptr) << "the play library is not in the run tree";
        ASSERT_TRUE(CDecodeChannelManage::Instance()->CreateChannels(80));

        m_shell = std::make_unique<CTestShell>();
        m_liveView = std::make_unique<CLiveViewHandles>(*m_shell);
        m_liveView->Attach();
    }
    void TearDown() override
    {
        m_shell.reset();  // the engine stops: every session closes
        m_liveView.reset();  // after the pump has stopped
        // The frame delivery takes the windows off on the GUI thread; every key of the test must
        // be gone before the widgets are.
        EXPECT_TRUE(WaitUntil([&] { return RENDER_KEY::LiveCount() == m_baseKeys; }, 10000)) << "a window key leaked";
        m_windows.clear();
        CDecodeChannelManage::Release();
        CSdkManager::Release();
        m_simulator.reset();
        m_root.Close();
    }

    // Writes the operator's storage settings and reads them in; call while no recording runs.
    void WriteStorage(const Storage& s)
    {
        {
            QSettings ini(m_root.filePath("User/tester/Config.ini"), QSettings::IniFormat);
            ini.setValue("Storage/PicturePath", PictureFolder());
            ini.setValue("Storage/HandleRecordPath", RecordFolder());
            ini.setValue("Storage/MiniLimitSpace", s.miniLimitSpace);
            ini.setValue("Storage/HandlePackInterval", s.packInterval);
            ini.setValue("Storage/isCover", s.cover);
        }
        ASSERT_TRUE(m_store->ReadConfig());
    }
    QString PictureFolder() const { return QDir(m_root.path()).absoluteFilePath("pictures"); }
    QString RecordFolder() const { return QDir(m_root.path()).absoluteFilePath("records"); }

    int AddSimDevice(const std::string& name, int channels, const char* storedName = nullptr)
    {
        devsim::DeviceSpec spec;
        spec.name = name;
        spec.channels = channels;
        spec.subWidth = 176;
        spec.subHeight = 144;
        std::string error;
        EXPECT_TRUE(m_simulator->AddDevice(spec, error)) << error;
        // The store keeps one device per address: a second device on the loopback goes by name.
        const bool byName = m_devices++ > 0;
        const int id = AddTestDevice(TestDevice(storedName ? storedName : name, byName ? "localhost" : "127.0.0.1")
                                         .Port(m_simulator->Port(name))
                                         .Channels(channels)
                                         .Alarms(4)
                                         .Factory(kQarnFactory)
                                         .Login(byName ? DEVICE_LOGIN_DOMAIN : DEVICE_LOGIN_IP)
                                         .Password("admin"));
        EXPECT_GT(id, 0) << name;
        return id;
    }

    // A video cell: a widget of the test's grid and its id as the commands carry it.
    int32_t NewWindow(int width = 352, int height = 288)
    {
        auto w = std::make_unique<QWidget>();
        w->resize(width, height);
        const int32_t id = static_cast<int32_t>(CIdRegistry::Instance().RegisterWindow(w.get()));
        m_windows.push_back(std::move(w));
        return id;
    }
    // Keeps a widget of the test (a grid) until the engine has let go of its windows.
    template <class W>
    W* Keep(std::unique_ptr<W> widget)
    {
        W* raw = widget.get();
        m_windows.push_back(std::move(widget));
        return raw;
    }
    QWidget* Widget(int32_t id) const { return CIdRegistry::Instance().Window(static_cast<uint32_t>(id)); }

    PROCESS_MSG OpenCommand(int device, int channel, int32_t window, int source = 1, int stream = 1, int index = 0)
    {
        PROCESS_MSG m = PROCESS_MSG::Make(CMD_LIVE_OPEN, MSG_KIND_NOTICE);
        m.Set(MsgLiveOpen::DeviceId, device);
        m.Set(MsgLiveOpen::Channel, channel);
        m.Set(MsgLiveOpen::Stream, stream);
        m.Set(MsgLiveOpen::Source, source);
        m.Set(MsgLiveOpen::WindowId, window);
        m.Set(MsgLiveOpen::WindowIndex, index);
        return m;
    }
    // Sends 160 and waits for its notice 3; the result, or -99 when none came.
    int Open(int device, int channel, int32_t window, int source = 1, int stream = 1, int index = 0)
    {
        PROCESS_MSG m = OpenCommand(device, channel, window, source, stream, index);
        m_shell->SendCommand(m);
        auto n = WaitNotice(NOTICE_LIVE_RESULT, [&](const PROCESS_MSG& r) {
            return r.Get(MsgLiveResult::DeviceId) == device && r.Get(MsgLiveResult::Channel) == channel &&
                   r.Get(MsgLiveResult::WindowIndex) == index;
        }, 20000);
        return n ? n->Get(MsgLiveResult::Result) : -99;
    }
    std::optional<CTestShell::Reply> Request(PROCESS_MSG m)
    {
        m_shell->SendCommand(m);
        return m_shell->WaitForReply(m.id, 20000);
    }
    int ChannelRequest(int command, int device, int channel)
    {
        PROCESS_MSG m = PROCESS_MSG::Make(command, MSG_KIND_REQUEST);
        m.Set(MsgLiveChannel::DeviceId, device);
        m.Set(MsgLiveChannel::Channel, channel);
        auto r = Request(m);
        return r ? r->reply.result : -99;
    }
    int CloseWindow(int device, int channel, int32_t window, int source, bool stopRecord = false)
    {
        PROCESS_MSG m = PROCESS_MSG::Make(CMD_LIVE_CLOSE_WINDOW, MSG_KIND_REQUEST);
        m.Set(MsgLiveCloseWindow::DeviceId, device);
        m.Set(MsgLiveCloseWindow::Channel, channel);
        m.Set(MsgLiveCloseWindow::WindowId, window);
        m.Set(MsgLiveCloseWindow::Source, source);
        m.Set(MsgLiveCloseWindow::StopRecord, stopRecord ? 1 : 0);
        auto r = Request(m);
        return r ? r->reply.result : -99;
    }

    // Waits (real time, bounded; the GUI thread's events keep flowing) for a notice of `type`
    // that `match` accepts; others of that type are dropped.
    std::optional<PROCESS_MSG> WaitNotice(int type, const std::function<bool(const PROCESS_MSG&)>& match,
                                          int ms = 10000)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < until) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (auto n = m_shell->WaitForNotice(type, 5)) {
                if (match(*n))
                    return n;
            }
        }
        return std::nullopt;
    }
    // Real-time bounded wait that keeps the GUI thread's events flowing.
    bool WaitUntil(const std::function<bool()>& done, int ms = 20000) { return testwait::SpinUntil(done, ms); }
    // Steps the process clock a second at a time until `done` (reconnects run once a second).
    bool AdvanceUntil(const std::function<bool()>& done, int maxSeconds = 60)
    {
        return testwait::StepUntil([this] { m_clock.Advance(1000); }, done, maxSeconds);
    }
    // True when a grab of the widget shows devsim's colour bars: yellow, cyan, magenta and blue
    // each cover a visible part of it (a bar is an eighth of the picture).
    static bool ShowsColourBars(QWidget* widget)
    {
        if (!widget)
            return false;
        const QImage image = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
        int yellow = 0, cyan = 0, magenta = 0, blue = 0;
        for (int y = 0; y < image.height(); y += 2) {
            const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < image.width(); x += 2) {
                const int r = qRed(row[x]), g = qGreen(row[x]), b = qBlue(row[x]);
                yellow += r > 140 && g > 140 && b < 90;
                cyan += g > 140 && b > 140 && r < 90;
                magenta += r > 140 && b > 140 && g < 90;
                blue += b > 140 && r < 90 && g < 90;
            }
        }
        const int samples = (image.width() / 2) * (image.height() / 2);
        const int minimum = samples / 50;
        return samples > 0 && yellow > minimum && cyan > minimum && magenta > minimum && blue > minimum;
    }
    CRealPlayMdl& Live() { return *dynamic_cast<CRealPlayMdl*>(m_shell->Router().Module(MODULE_REALPLAY)); }
    int State(int device) const { return m_store->GetDeviceState(device); }

    TestStore m_root;
    CManualClock m_clock;
    CClockOverride m_clockOverride{m_clock};
    CDataManager* m_store = nullptr;
    std::unique_ptr<devsim::CDeviceSimulator> m_simulator;
    std::unique_ptr<CTestShell> m_shell;
    std::unique_ptr<CLiveViewHandles> m_liveView;
    std::vector<std::unique_ptr<QWidget>> m_windows;
    int m_devices = 0;
    size_t m_baseKeys = 0;
};
