// Device management end to end: the engine with the run tree's adapters against devsim's devices
// of all three families on loopback. Auto-search through the device page finds them and adds
// two, which then log in; the remote-configuration host with Setrix reads a block from a device,
// changes it and writes it back, and the device holds the new value.
#include "engine/DevsimFixture.h"
#include "tests/support/TestWait.h"

#if defined(ORVANE_DEVICES_E2E)

#include "core/hub/ProcessCmd.h"
#include "core/lang/CInitLanguage.h"
#include "devices/manage/CDeviceAddPage.h"
#include "devices/manage/CDeviceManagePage.h"
#include "devices/remote/CSubRemoteCfg.h"
#include "shell/widgets/CMyToolBox.h"
#include "shell/widgets/CScriptedPrompts.h"
#include "engine/router/CCommandBus.h"
#include "platform/korvanet/wire/KorvanetConfig.h"
#include "platform/setrix/CSetrixWidget.h"
#include "platform/setrix/setrix.h"
#include "tools/devsim/core/DefaultPortsLock.h"
#include "tools/devsim/core/DiscoveryPorts.h"
#include "tools/devsim/korvanet/CKorvanetFrontEnd.h"
#include "platform/korvanet/wire/KorvanetProtocol.h"
#include "tests/support/DevsimProcess.h"
#include "tests/support/DiscoveryProbe.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSettings>
#include <QTableWidget>
#include <QToolButton>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>

#include <cstdlib>
#include <cstring>

namespace {

// Whether a Korvanet device other than `ownAddress`:`ownPort` answers a discovery probe sent to
// the family's default port: another devsim serves that port again.
bool AnotherAnswersAtTheDefaultPort(const char* ownAddress, uint16_t ownPort)
{
    for (const auto& answer : discoveryprobe::Probe(korvanet::wire::kDefaultDiscoveryPort,
                                                    devsim::CKorvanetFrontEnd::kDiscoveryProbe, SIZE_MAX, 200)) {
        const discoveryprobe::Endpoint e = discoveryprobe::KorvanetEndpoint(answer);
        if (!e.address.empty() && (e.address != ownAddress || e.port != ownPort))
            return true;
    }
    return false;
}

class DevicesDevsimTest : public DevsimFixture {
protected:
    void SetUp() override
    {
        DevsimFixture::SetUp();
        CCommandBus::Install([this](PROCESS_MSG& msg) { return m_shell->SendCommand(msg); });
    }
    void TearDown() override
    {
        m_shell->SetReplyHandler(nullptr);
        m_shell->SetNoticeHandler(nullptr);
        CCommandBus::Install(nullptr);
        DevsimFixture::TearDown();
    }
    // Starts an auto search on the device page, its results routed to the page as the main
    // window routes them.
    void StartSearchOnPage(CDeviceManagePage& page)
    {
        m_shell->SetNoticeHandler([&page](const PROCESS_MSG& notice) {
            if (notice.type == NOTICE_SEARCH_RESULT)
                page.PostSearchResult(notice.result, notice.Get(MsgSearchResult::Factory));
        });
        page.ToolBox()->setCurrentItem(2);
        QTest::mouseClick(page.Editor()->m_btnsearch, Qt::LeftButton);
    }
    // ... and waits until `rows` rows are listed (each adapter listens up to 3 s).
    void SearchOnPage(CDeviceManagePage& page, int rows)
    {
        StartSearchOnPage(page);
        testwait::SpinUntil([&] { return page.Editor()->m_tableWidget->rowCount() >= rows; }, 60000);
    }
    // Opens the remote configuration of a logged-in device in host, its replies routed to it as
    // the main window routes them, and returns the Setrix pages it shows.
    setrix::CSetrixWidget* OpenRemoteConfig(CSubRemoteCfg& host, int id)
    {
        m_shell->SetReplyHandler([&host](const PROCESS_MSG& reply, const PROCESS_MSG& request) {
            if (request.type == CMD_CFG_GET || request.type == CMD_CFG_SET)
                host.OnConfigReply(request.id, reply.result);
        });
        host.resize(600, 400);
        EXPECT_TRUE(host.SetDevice(id));
        EXPECT_TRUE(host.ShowPage(true));
        auto* pages = static_cast<setrix::CSetrixWidget*>(Setrix_Widget());
        EXPECT_NE(pages, nullptr);
        EXPECT_EQ(pages ? pages->parentWidget() : nullptr, &host);
        return pages;
    }
};

TEST_F(DevicesDevsimTest, RemoteConfigurationWritesABlockTheDeviceKeeps)
{
    const int id = AddDevice("dvr1");
    ASSERT_EQ(Request(CMD_LOGIN_DEVICE, id)->reply.result, 0);

    CSubRemoteCfg host;
    auto* pages = OpenRemoteConfig(host, id);
    ASSERT_NE(pages, nullptr);

    // The network page was read from the device on refresh.
    auto* tabs = pages->findChild<QTabWidget*>("SetrixTabs");
    tabs->setCurrentWidget(pages->findChild<QWidget*>("Setrix.Network"));
    EXPECT_EQ(pages->StatusKey(), "Setrix.Read");
    auto* hostName = pages->findChild<QLineEdit*>("Setrix.Host name");
    ASSERT_NE(hostName, nullptr);
    hostName->clear();
    QTest::keyClicks(hostName, "gate-dvr");
    QTest::mouseClick(pages->findChild<QPushButton*>("SetrixSave"), Qt::LeftButton);
    EXPECT_EQ(pages->StatusKey(), "Setrix.Saved");

    std::string stored;
    m_simulator->Device("dvr1")->WithConfigBlock(20, 0, [&](std::vector<uint8_t>& block) {
        if (block.size() > static_cast<size_t>(korvanet::wire::kNetHostName))
            stored.assign(reinterpret_cast<const char*>(block.data() + korvanet::wire::kNetHostName),
                          strnlen(reinterpret_cast<const char*>(block.data() + korvanet::wire::kNetHostName),
                                  korvanet::wire::kNetHostNameSize));
    });
    EXPECT_EQ(stored, "gate-dvr");

    // Read back through a fresh refresh: the page shows what the device holds now.
    ASSERT_TRUE(host.SetDevice(id));
    tabs->setCurrentWidget(pages->findChild<QWidget*>("Setrix.Network"));
    EXPECT_EQ(pages->findChild<QLineEdit*>("Setrix.Host name")->text(), "gate-dvr");

    // A device that is not logged in: the read fails and the page says it cannot be edited.
    m_store->DeleteDevice(id);
    EXPECT_FALSE(host.SetDevice(id));
}

TEST_F(DevicesDevsimTest, RemoteConfigurationShowsTheDeviceAsItIsAndKeepsARename)
{
    const int id = AddDevice("dvr1");
    ASSERT_EQ(Request(CMD_LOGIN_DEVICE, id)->reply.result, 0);
    CSubRemoteCfg host;
    auto* pages = OpenRemoteConfig(host, id);
    ASSERT_NE(pages, nullptr);
    auto* tabs = pages->findChild<QTabWidget*>("SetrixTabs");
    auto show = [&](const char* page) {
        tabs->setCurrentWidget(pages->findChild<QWidget*>(page));
        EXPECT_EQ(pages->StatusKey(), "Setrix.Read") << page;
    };
    auto text = [&](const char* field) { return pages->findChild<QLineEdit*>(field)->text(); };
    auto number = [&](const char* field) { return pages->findChild<QSpinBox*>(field)->value(); };

    // Where the device is and how it sends channel 1's main stream.
    show("Setrix.Network");
    EXPECT_EQ(text("Setrix.IP address"), "127.0.0.1");
    EXPECT_EQ(text("Setrix.Subnet mask"), "255.0.0.0");
    EXPECT_EQ(text("Setrix.Gateway"), "127.0.0.1");
    EXPECT_EQ(number("Setrix.Port"), m_port);
    EXPECT_EQ(number("Setrix.MTU"), 1500);
    show("Setrix.Encoding");
    EXPECT_EQ(number("Setrix.Frame rate"), 25);
    EXPECT_EQ(number("Setrix.Key frame interval"), 25);
    EXPECT_EQ(number("Setrix.Bit rate"), 1024);
    // Coded fields read as names, not as bare numbers.
    auto code = [&](const char* field) { return pages->findChild<QComboBox*>(field)->currentData().toInt(); };
    auto named = [&](const char* field) { return pages->findChild<QComboBox*>(field)->currentText(); };
    EXPECT_EQ(code("Setrix.Compression"), 2);
    EXPECT_TRUE(named("Setrix.Compression").endsWith("H.264"));
    EXPECT_EQ(code("Setrix.Bit rate control"), 0);
    EXPECT_TRUE(named("Setrix.Resolution").contains(" x ")) << named("Setrix.Resolution").toStdString();

    // Channel 2 renamed on its page, saved, and read back from the device.
    show("Setrix.Channel name");
    auto* channel = pages->findChild<QSpinBox*>("SetrixChannel");
    QTest::keyClick(channel, Qt::Key_Up);
    ASSERT_EQ(channel->value(), 2);
    auto* name = pages->findChild<QLineEdit*>("Setrix.Name");
    EXPECT_EQ(name->text(), "CH02");
    name->selectAll();
    QTest::keyClicks(name, "Gate east");
    QTest::mouseClick(pages->findChild<QPushButton*>("SetrixSave"), Qt::LeftButton);
    EXPECT_EQ(pages->StatusKey(), "Setrix.Saved");
    ASSERT_TRUE(host.SetDevice(id));
    show("Setrix.Channel name");
    QTest::keyClick(channel, Qt::Key_Up);
    EXPECT_EQ(pages->findChild<QLineEdit*>("Setrix.Name")->text(), "Gate east");
    // The device's own list names it so too.
    CHANNEL_NAME_LIST names{};
    ASSERT_TRUE(m_registry->GetNetSdk(kQarnFactory)->GetDevConfig(m_store->GetDevice(id)->LoginHandle,
                                                                   DEV_CONFIG_CHANNEL_NAME, -1, &names, 1000, 0, false));
    EXPECT_STREQ(names.channels[1].name, "Gate east");
}

TEST_F(DevicesDevsimTest, AutoSearchFindsEveryFamilyAndAddedDevicesLogIn)
{
    // One device of each family, each on an address of its own.
    auto add = [&](const char* name, const char* family, const char* host, const char* password) {
        devsim::DeviceSpec spec;
        spec.name = name;
        spec.family = family;
        spec.host = host;
        spec.accounts = {{"admin", password}};
        std::string error;
        ASSERT_TRUE(m_simulator->AddDevice(spec, error)) << error;
    };
    add("ipc3", "rtsp", "127.0.0.2", "secret");
    add("nvr4", "dravonet", "127.0.0.3", "");
    {
        devsim::DeviceSpec decoder;
        decoder.name = "dec5";
        decoder.kind = devsim::DeviceKind::Decoder;
        decoder.host = "127.0.0.5";
        std::string error;
        ASSERT_TRUE(m_simulator->AddDevice(decoder, error)) << error;
        devsim::DeviceSpec nvr;
        nvr.name = "nvr6";
        nvr.family = "dravonet";
        nvr.kind = devsim::DeviceKind::Nvr;
        nvr.host = "127.0.0.6";
        ASSERT_TRUE(m_simulator->AddDevice(nvr, error)) << error;
    }
    {
        // The shared password of the IP-camera family's devices.
        QSettings ini(m_root.filePath("User/Config.ini"), QSettings::IniFormat);
        ini.setValue("DeviceSearch/DefaultPassword", "secret");
    }

    CScriptedPrompts prompts;
    CDeviceManagePage page;
    SearchOnPage(page, 5);
    CDeviceAddPage* editor = page.Editor();
    ASSERT_EQ(editor->m_tableWidget->rowCount(), 5);

    // Each device under its family's factory and with its kind: a decoder as a decoder, an NVR
    // (which the contract counts among the DVRs) as a DVR, the camera as an IPC.
    QTableWidget* table = editor->m_tableWidget;
    const auto kind = [](const char* key) { return CInitLanguage::Instance()->Translate(QString::fromLatin1(key)); };
    std::map<QString, std::pair<int, QString>> found;
    for (int row = 0; row < table->rowCount(); ++row) {
        const int fac = table->item(row, 0)->data(Qt::UserRole).toInt();
        const QString address = table->item(row, 3)->text();
        found[address] = {fac, table->item(row, 2)->text()};
        if (address == "127.0.0.2" || address == "127.0.0.3")
            table->item(row, 0)->setCheckState(Qt::Checked);
    }
    EXPECT_EQ(found, (std::map<QString, std::pair<int, QString>>{
                         {"127.0.0.1", {0, kind("Dev.DVR")}},
                         {"127.0.0.2", {6, kind("Dev.IPC")}},
                         {"127.0.0.3", {3, kind("Dev.DVR")}},
                         {"127.0.0.5", {0, kind("Dev.NVR")}},
                         {"127.0.0.6", {3, kind("Dev.DVR")}},
                     }));
    DEVICE_INFO searched{};
    int decoders = 0;
    for (int r = m_store->FirstSearchedDevice(&searched, kQarnFactory); r == 0;
         r = m_store->NextSearchedDevice(&searched, kQarnFactory))
        decoders += searched.DevType == DEVICE_TYPE_DECODER && std::string(searched.Adress) == "127.0.0.5";
    EXPECT_EQ(decoders, 1);
    QTest::mouseClick(editor->m_btnAdd, Qt::LeftButton);
    EXPECT_EQ(prompts.Count(CScriptedPrompts::Kind::Message), 0);

    for (const char* address : {"127.0.0.2", "127.0.0.3"}) {
        const CDataManager::DevicePtr device = m_store->GetDeviceByAddress(address);
        ASSERT_TRUE(device) << address;
        EXPECT_STREQ(device->DevName, address);
        const auto reply = Request(CMD_LOGIN_DEVICE, device->ID);
        ASSERT_TRUE(reply) << address;
        EXPECT_EQ(reply->reply.result, 0) << address;
        EXPECT_EQ(State(device->ID), DEVICE_STATE_LOGGED_IN) << address;
    }
    EXPECT_FALSE(m_store->GetDeviceByAddress("127.0.0.1"));
}

TEST_F(DevicesDevsimTest, TheSearchLooksBusyUntilEveryFamilyHasAnswered)
{
    // A device of each family besides the fixture's: their answers come one family after another.
    auto add = [&](const char* name, const char* family, devsim::DeviceKind kind, const char* host) {
        devsim::DeviceSpec spec;
        spec.name = name;
        spec.family = family;
        spec.kind = kind;
        spec.host = host;
        std::string error;
        ASSERT_TRUE(m_simulator->AddDevice(spec, error)) << error;
    };
    add("ipc3", "rtsp", devsim::DeviceKind::Ipc, "127.0.0.2");
    add("dvr4", "dravonet", devsim::DeviceKind::Dvr, "127.0.0.3");

    CScriptedPrompts prompts;
    CDeviceManagePage page;
    page.show();
    StartSearchOnPage(page);
    CDeviceAddPage* editor = page.Editor();
    ASSERT_TRUE(editor->m_searchBusy->isVisible());

    // Whenever a family's rows are still to come, the search must look as if it runs.
    int rowsWhileIdle = -1;
    const bool ended = testwait::SpinUntil([&] {
        const int rows = editor->m_tableWidget->rowCount();
        const bool busy = editor->m_searchBusy->isVisible() && !editor->m_btnsearch->isEnabled();
        if (!busy && rows < 3 && rowsWhileIdle < 0)
            rowsWhileIdle = rows;
        return !busy && rows >= 3;
    }, 60000);
    ASSERT_TRUE(ended) << "rows " << editor->m_tableWidget->rowCount();
    EXPECT_EQ(rowsWhileIdle, -1) << "the search looked over with " << rowsWhileIdle << " of 3 rows listed";
    EXPECT_EQ(editor->m_tableWidget->rowCount(), 3);
    EXPECT_EQ(prompts.Count(CScriptedPrompts::Kind::Message), 0);
}

// The searches left at the families' default ports, where the SDKs send them.
class DevicesAtDefaultPortsTest : public DevicesDevsimTest {
protected:
    DevicesAtDefaultPortsTest() { m_searchesAtDefaultPorts = true; }
};

TEST_F(DevicesAtDefaultPortsTest, AutoSearchFindsEveryFamilyAtItsSdksDefaultPort)
{
    devsim::DeviceSpec camera;
    camera.name = "ipc3";
    camera.family = "rtsp";
    camera.kind = devsim::DeviceKind::Ipc;
    camera.host = "127.0.0.2";
    devsim::DeviceSpec recorder;
    recorder.name = "dvr4";
    recorder.family = "dravonet";
    recorder.host = "127.0.0.3";
    std::string error;
    ASSERT_TRUE(m_simulator->AddDevice(camera, error)) << error;
    ASSERT_TRUE(m_simulator->AddDevice(recorder, error)) << error;

    // Nothing points the SDKs elsewhere: each sends its search where it does by default.
    for (const char* variable : kDiscoveryPortVariables)
        ASSERT_EQ(std::getenv(variable), nullptr) << variable;
    // A devsim program runs beside, as a demo's may for hours, and answers at the default ports
    // while it may: it lets them go while this test searches there, then takes them back.
    DevsimProcess beside;
    ASSERT_TRUE(beside.Start({"--device", "name=beside host=127.0.0.9"}, error, DevsimProcess::DefaultPorts::Serve))
        << error;
    {
        devsim::CDefaultPortsClaim claim;
        ASSERT_TRUE(claim.Take(testwait::kLongWaitMs, error)) << error;
        for (uint16_t port : devsim::DefaultDiscoveryPorts()) {
            ASSERT_TRUE(testwait::PollUntil([&] { return m_simulator->StartDiscovery(port, error); }))
                << "a program that does not let the default ports go holds " << port << ": " << error;
        }

        CScriptedPrompts prompts;
        CDeviceManagePage page;
        SearchOnPage(page, 3);
        CDeviceAddPage* editor = page.Editor();
        ASSERT_EQ(editor->m_tableWidget->rowCount(), 3);
        std::map<QString, int> factoryByAddress;
        for (int row = 0; row < editor->m_tableWidget->rowCount(); ++row)
            factoryByAddress[editor->m_tableWidget->item(row, 3)->text()] =
                editor->m_tableWidget->item(row, 0)->data(Qt::UserRole).toInt();
        EXPECT_EQ(factoryByAddress, (std::map<QString, int>{{"127.0.0.1", 0}, {"127.0.0.2", 6}, {"127.0.0.3", 3}}));
        EXPECT_EQ(prompts.Count(CScriptedPrompts::Kind::Message), 0);
        for (uint16_t port : devsim::DefaultDiscoveryPorts())
            m_simulator->StopDiscovery(port);
    }
    // Done here: a devsim beside answers at the default ports again: this test's, or another
    // that runs on the machine and came first.
    EXPECT_TRUE(testwait::PollUntil([&] { return AnotherAnswersAtTheDefaultPort("127.0.0.1", m_port); }))
        << "no devsim beside took the default ports back";
}

}  // namespace

#endif
