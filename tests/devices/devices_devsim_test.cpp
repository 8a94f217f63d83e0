// Device management end to end: the engine with the run tree's adapters against devsim's devices
// of all three families on loopback. Auto-search through the device page finds them and adds
// two, which then log in; the remote-configuration host with Setrix reads a block from a device,
// changes it and writes it back, and the device holds the new value.
#include "engine/DevsimFixture.h"

#if defined(ORVANE_DEVICES_E2E)

#include "core/hub/ProcessCmd.h"
#include "devices/manage/CDeviceAddPage.h"
#include "devices/manage/CDeviceManagePage.h"
#include "devices/remote/CSubRemoteCfg.h"
#include "shell/widgets/CMyToolBox.h"
#include "shell/widgets/CScriptedPrompts.h"
#include "engine/router/CCommandBus.h"
#include "platform/korvanet/wire/KorvanetConfig.h"
#include "platform/setrix/CSetrixWidget.h"
#include "platform/setrix/setrix.h"

#include <QLineEdit>
#include <QSettings>
#include <QTableWidget>
#include <QToolButton>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <cstring>

namespace {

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
};

TEST_F(DevicesDevsimTest, RemoteConfigurationWritesABlockTheDeviceKeeps)
{
    const int id = AddDevice("dvr1");
    ASSERT_EQ(Request(CMD_LOGIN_DEVICE, id)->reply.result, 0);

    CSubRemoteCfg host;
    m_shell->SetReplyHandler([&host](const PROCESS_MSG& reply, const PROCESS_MSG& request) {
        if (request.type == CMD_CFG_GET || request.type == CMD_CFG_SET)
            host.OnConfigReply(request.id, reply.result);
    });
    host.resize(600, 400);
    ASSERT_TRUE(host.SetDevice(id));
    ASSERT_TRUE(host.ShowPage(true));
    auto* pages = static_cast<setrix::CSetrixWidget*>(Setrix_Widget());
    ASSERT_NE(pages, nullptr);
    ASSERT_EQ(pages->parentWidget(), &host);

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
        // The shared password of the IP-camera family's devices.
        QSettings ini(m_root.filePath("User/Config.ini"), QSettings::IniFormat);
        ini.setValue("DeviceSearch/DefaultPassword", "secret");
    }
    std::string error;
    ASSERT_TRUE(m_simulator->StartDiscovery(0, error)) << error;
    const std::string port = std::to_string(m_simulator->DiscoveryPort());
    const char* variables[] = {"KORVANET_DISCOVERY_PORT", "DRAVONET_DISCOVERY_PORT", "DADS_PROBE_PORT"};
    for (const char* variable : variables)
        ::setenv(variable, port.c_str(), 1);

    CScriptedPrompts prompts;
    CDeviceManagePage page;
    m_shell->SetNoticeHandler([&page](const PROCESS_MSG& notice) {
        if (notice.type == NOTICE_SEARCH_RESULT)
            page.PostSearchResult(notice.result, notice.Get(MsgSearchResult::Factory));
    });
    page.ToolBox()->setCurrentItem(2);
    CDeviceAddPage* editor = page.Editor();
    QTest::mouseClick(editor->m_btnsearch, Qt::LeftButton);
    // Each adapter listens up to 3 s; the rows come with their adapters' answers.
    QTRY_COMPARE_WITH_TIMEOUT(editor->m_tableWidget->rowCount(), 3, 60000);
    for (const char* variable : variables)
        ::unsetenv(variable);

    QTableWidget* table = editor->m_tableWidget;
    std::map<int, QString> addressByFactory;
    for (int row = 0; row < table->rowCount(); ++row) {
        const int fac = table->item(row, 0)->data(Qt::UserRole).toInt();
        addressByFactory[fac] = table->item(row, 3)->text();
        if (fac != kQarnFactory)
            table->item(row, 0)->setCheckState(Qt::Checked);
    }
    EXPECT_EQ(addressByFactory, (std::map<int, QString>{{0, "127.0.0.1"}, {3, "127.0.0.3"}, {6, "127.0.0.2"}}));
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

}  // namespace

#endif
