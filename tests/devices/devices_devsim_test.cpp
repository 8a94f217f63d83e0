// Device management end to end: the engine with the run tree's adapters against devsim's devices
// of all three families on loopback. Auto-search through the device page finds them and adds
// two, which then log in; the remote-configuration host with Setrix reads a block from a device,
// changes it and writes it back, and the device holds the new value.
#include "engine/DevsimFixture.h"

#if defined(ORVANE_DEVICES_E2E)

#include "core/hub/ProcessCmd.h"
#include "devices/remote/CSubRemoteCfg.h"
#include "engine/router/CCommandBus.h"
#include "platform/korvanet/wire/KorvanetConfig.h"
#include "platform/setrix/CSetrixWidget.h"
#include "platform/setrix/setrix.h"

#include <QLineEdit>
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

}  // namespace

#endif
