// The live page against the real engine: an in-process devsim serving encoded colour bars, the run
// tree's Qarnsdk and play library, 80 decode channels, the test shell in the main window's place,
// and the page shown offscreen. The shell's pump hands replies and notices to the live handle and
// the page as the main window's dispatcher does.
#pragma once

#include "core/hub/CRuntimeState.h"
#include "core/hub/ProcessCmd.h"
#include "core/store/FixedText.h"
#include "engine/decode/CDecodeChannelManage.h"
#include "engine/decode/RenderKey.h"
#include "engine/sdk/CSdkManager.h"
#include "liveview/display/CDisplayWidget.h"
#include "liveview/handles/CConfigureHandle.h"
#include "liveview/handles/CRealPlayHandle.h"
#include "liveview/page/CLiveMonitorPage.h"
#include "liveview/tree/CDeviceTreeWidget.h"
#include "panelux/CPanelux.h"
#include "shell/widgets/CScriptedPrompts.h"
#include "support/CTestShell.h"
#include "tests/support/TestStore.h"
#include "tests/support/TestWait.h"
#include "tools/devsim/core/CDeviceSimulator.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QSettings>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>

class LivePageFixture : public ::testing::Test {
protected:
    static constexpr int kQarnFactory = 0;  // Qarnsdk in the run tree's SDKInfo.xml
    static constexpr int kBrennFactory = 3;  // Brennsdk there

    void SetUp() override
    {
        m_baseKeys = RENDER_KEY::LiveCount();
        ASSERT_TRUE(m_root.Open(QStringLiteral("admin")));
        m_store = m_root.Store();
        {
            QSettings ini(m_root.filePath("User/admin/Config.ini"), QSettings::IniFormat);
            ini.setValue("Storage/PicturePath", PictureFolder());
            ini.setValue("Storage/HandleRecordPath", RecordFolder());
            ini.setValue("Storage/MiniLimitSpace", 1);
        }
        ASSERT_TRUE(m_store->ReadConfig());

        m_simulator = std::make_unique<devsim::CDeviceSimulator>();
        const char* run = std::getenv("ORVANE_RUN_DIR");
        CSdkManager* registry =
            CSdkManager::Adopt(std::make_unique<CSdkManager>(QString::fromUtf8(run ? run : ORVANE_TEST_RUN_DIR) + "/bin"));
        registry->LoadAll();
        ASSERT_NE(registry->GetNetSdk(kQarnFactory), nullptr) << "Qarnsdk is not in the run tree";
        ASSERT_TRUE(CDecodeChannelManage::Instance()->CreateChannels(80));

        // Finished recordings and snapshots are not indexed in the program's database here.
        CRealPlayHandle::Instance()->SetStorageIndex(
            {[](const RECORD_FILE_INFO&) { return true; }, [](bool) {}});
        m_shell = std::make_unique<CTestShell>();
        m_shell->SetReplyHandler([this](const PROCESS_MSG& reply, const PROCESS_MSG& request) { OnReply(reply, request); });
        m_shell->SetNoticeHandler([this](const PROCESS_MSG& notice) { OnNotice(notice); });
    }

    void TearDown() override
    {
        // The windows close first, each answered, so every session ends in order.
        if (m_page) {
            for (int i = 0; i < CRuntimeState::kLiveWindows; ++i)
                CRealPlayHandle::Instance()->StopWindow(i);
            WaitUntil([] { return CRuntimeState::Instance()->PendingRequestCount() == 0; }, 10000);
        }
        m_pageForPump.store(nullptr);
        m_shell.reset();
        EXPECT_TRUE(WaitUntil([&] { return RENDER_KEY::LiveCount() == m_baseKeys; }, 10000)) << "a window key leaked";
        m_page.reset();
        CRealPlayHandle::Release();
        CDecodeChannelManage::Release();
        CSdkManager::Release();
        m_simulator.reset();
        m_root.Close();
    }

    // What the main window's dispatcher does with a reply, on the pump thread.
    void OnReply(const PROCESS_MSG& reply, const PROCESS_MSG& request)
    {
        if (request.type >= CMD_CFG_GET && request.type <= CMD_DEC_SET_DIVISION)
            CConfigureHandle::Instance()->OnResult(request, reply);
        else
            CRealPlayHandle::Instance()->OnResult(request, reply);
        if (CLiveMonitorPage* page = m_pageForPump.load()) {
            if (request.type == CMD_LOGIN_DEVICE)
                page->OnLoginResult(request.Get(MsgLogin::DeviceId), reply.result);
        }
    }
    void OnNotice(const PROCESS_MSG& notice)
    {
        if (notice.type == NOTICE_VOLUME)
            m_lastVolume.store(notice.Get(MsgVolume::Level));
        CRealPlayHandle::Instance()->OnMessage(notice);
        if (CLiveMonitorPage* page = m_pageForPump.load())
            page->OnLiveNotice(notice);
    }

    QString PictureFolder() const { return QDir(m_root.path()).absoluteFilePath("pictures"); }
    QString RecordFolder() const { return QDir(m_root.path()).absoluteFilePath("records"); }

    // A DVR of devsim's `family` ("korvanet", or "dravonet" for the second family's adapter).
    int AddSimDevice(const std::string& name, int channels, const std::string& password = "admin",
                     const std::string& family = "korvanet")
    {
        devsim::DeviceSpec spec;
        spec.name = name;
        spec.family = family;
        spec.host = "127.0.0." + std::to_string(++m_devices);
        spec.channels = channels;
        spec.subWidth = 176;
        spec.subHeight = 144;
        std::string error;
        EXPECT_TRUE(m_simulator->AddDevice(spec, error)) << error;
        DEVICE_INFO d{};
        CopyFixedText(d.DevName, name.c_str());
        CopyFixedText(d.Adress, spec.host.c_str());
        CopyFixedText(d.UserName, "admin");
        CopyFixedText(d.PassWord, password.c_str());
        d.Port = m_simulator->Port(name);
        d.TotalChannel = channels;
        d.AlarmChannel = 4;
        d.DevType = DEVICE_TYPE_DVR;
        d.DevFac = family == "dravonet" ? kBrennFactory : kQarnFactory;
        d.bIp = DEVICE_LOGIN_IP;
        const int id = m_store->AddDevice(&d);
        EXPECT_GT(id, 0) << name;
        return id;
    }

    CLiveMonitorPage* MakePage()
    {
        m_page = std::make_unique<CLiveMonitorPage>();
        m_page->resize(1200, 800);
        m_page->show();
        m_pageForPump.store(m_page.get());
        return m_page.get();
    }
    CDisplayWidget* Display() const { return m_page->Display(); }
    CDeviceTreeWidget* Tree() const { return m_page->Tree(); }
    QWidget* Cell(int window) const { return static_cast<QWidget*>(Display()->Grid()->GetHWND(window)); }

    void DoubleClick(QTreeWidgetItem* item)
    {
        ASSERT_NE(item, nullptr);
        QTreeWidget* view = Tree()->View();
        view->scrollToItem(item);
        const QPoint at = view->visualItemRect(item).center();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
    }
    // A cell's own title-bar button, or the grid tool bar's (cell -1), by object name.
    void ClickButton(int window, const char* name)
    {
        QWidget* scope = nullptr;
        if (window < 0) {
            scope = Display()->Grid()->findChild<QWidget*>("monitorToolBar");
        } else {
            for (QWidget* w = Cell(window); w && !scope; w = w->parentWidget())
                scope = w->objectName() == QLatin1String("CVideoWidget") ? w : nullptr;
        }
        ASSERT_NE(scope, nullptr);
        QToolButton* button = nullptr;
        for (QToolButton* b : scope->findChildren<QToolButton*>(QString::fromLatin1(name))) {
            if (window >= 0 || b->isVisible())
                button = b;
        }
        ASSERT_NE(button, nullptr) << name;
        QTest::mouseClick(button, Qt::LeftButton);
    }

    // Logs the device in by a double click on its tree item and waits for its channel items.
    void LogInFromTree(int device)
    {
        DoubleClick(Tree()->DeviceItem(device));
        ASSERT_TRUE(WaitUntil([&] { return Tree()->ChannelItem(device, 0) != nullptr; })) << "no channel items";
    }
    // Double-clicks a channel; it opens in the active window.
    void OpenFromTree(int device, int channel)
    {
        DoubleClick(Tree()->ChannelItem(device, channel));
    }

    bool WaitUntil(const std::function<bool()>& done, int ms = 20000) { return testwait::SpinUntil(done, ms); }

    // True when a grab of the widget shows devsim's colour bars: yellow, cyan, magenta and blue
    // each cover a visible part of it.
    static bool ShowsColourBars(QWidget* widget)
    {
        if (!widget)
            return false;
        const QImage image = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
        return ImageShowsColourBars(image);
    }
    static bool ImageShowsColourBars(const QImage& source)
    {
        const QImage image = source.convertToFormat(QImage::Format_RGB32);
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
    PLAY_WND_STATE Window(int n) const { return CRuntimeState::Instance()->GetLiveWnd(n)->Get(); }

    TestStore m_root;
    CDataManager* m_store = nullptr;
    std::unique_ptr<devsim::CDeviceSimulator> m_simulator;
    std::unique_ptr<CTestShell> m_shell;
    std::unique_ptr<CLiveMonitorPage> m_page;
    std::atomic<CLiveMonitorPage*> m_pageForPump{nullptr};
    std::atomic<int> m_lastVolume{-1};  // the level of the newest volume answer (notice 12)
    CScriptedPrompts m_prompts;
    int m_devices = 0;
    size_t m_baseKeys = 0;
};
