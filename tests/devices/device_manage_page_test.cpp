// The device management page driven as an operator would: add, modify and delete devices with
// the tree models following, the form's checks, the default-password factory, and auto-search
// filled by device-search notices.
#include "DevicesFixture.h"

#include "core/cipher/CCipherKey.h"
#include "core/hub/CRuntimeState.h"
#include "core/hub/ProcessCmd.h"
#include "devices/manage/CDeviceAddPage.h"
#include "devices/manage/CDeviceManagePage.h"
#include "devices/tree/CMyDeviceListModeModel.h"
#include "devices/tree/CMyDeviceListModel.h"
#include "core/util/CClock.h"
#include "engine/ddns/CDdnsClient.h"
#include "engine/router/CCommandBus.h"
#include "shell/widgets/CMessageDialog.h"
#include "shell/widgets/CMyToolBox.h"
#include "shell/widgets/CScriptedPrompts.h"
#include "shell/widgets/CToolBoxItem.h"
#include "support/PersonInput.h"
#include "support/TestWait.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTcpServer>
#include <QThreadPool>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include <functional>
#include <memory>

namespace {

class DeviceManagePageTest : public DevicesFixture {
protected:
    void SetUp() override
    {
        DevicesFixture::SetUp();
        QSettings ini(m_root.filePath("User/Config.ini"), QSettings::IniFormat);
        ini.setValue("DeviceSearch/DefaultPassword", "qoret");
        ini.sync();
        for (auto [fac, text] : {std::pair{0, "Qarn"}, std::pair{3, "Brenn"}, std::pair{6, "Yutto"}}) {
            DEVFAC_INFO info{};
            info.valid = 1;
            info.factory = fac;
            CopyFixedText(info.description, text);
            m_store->SetDevFacInfo(fac, info);
        }
        CCommandBus::Install([this](PROCESS_MSG& msg) {
            m_sent.push_back(msg);
            return 0;
        });
        m_page = std::make_unique<CDeviceManagePage>();
        m_editor = m_page->Editor();
    }
    void TearDown() override
    {
        m_page.reset();
        CCommandBus::Install(nullptr);
        CMyDeviceListModel::Release();
        CRuntimeState::Release();
        DevicesFixture::TearDown();
    }
    void Click(QToolButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
    void Type(QLineEdit* edit, const QString& text)
    {
        edit->clear();
        QTest::keyClicks(edit, text);
    }
    void ChooseModel(int factory)
    {
        QComboBox* combo = m_editor->m_cmbDevModel;
        const int index = combo->findData(factory);
        combo->setCurrentIndex(index);
        emit combo->activated(index);  // the operator's choice
    }
    void ClickRow(int row)
    {
        QTableWidget* table = m_editor->m_tableWidget;
        table->setCurrentCell(row, 0);
        emit table->cellClicked(row, 0);
    }
    // Fills the form after Add and saves it.
    void AddDevice(const QString& name, const QString& address, const QString& port = "37777")
    {
        Click(m_editor->m_btnAdd);
        Type(m_editor->m_devName, name);
        Type(m_editor->m_devIp, address);
        Type(m_editor->m_devPort, port);
        Type(m_editor->m_passWord, "pw1");
        Click(m_editor->m_btnReset);
    }
    QStringList OperationLog()
    {
        QStringList lines;
        PROCESS_MSG m{};
        while (CRuntimeState::Instance()->TakeFirstMessage(&m) == 0) {
            if (m.type == NOTICE_LOG_LINE && m.Get(MsgLogLine::LineKind) == MsgLogLine::kOperationLine)
                lines << QString::fromStdString(std::string(m.Text()));
        }
        return lines;
    }

    std::string LastMessage() const { return m_prompts.Last(CScriptedPrompts::Kind::Message).text.toStdString(); }
    // Name and address of every row the table shows, and of every stored device.
    std::string Rows() const
    {
        QStringList rows;
        for (int row = 0; row < m_editor->m_tableWidget->rowCount(); ++row)
            rows << m_editor->m_tableWidget->item(row, 0)->text() + " " + m_editor->m_tableWidget->item(row, 3)->text();
        return rows.join(" | ").toStdString();
    }
    static std::string StoredRows()
    {
        QStringList rows;
        for (const CDataManager::DevicePtr& d : CDataManager::Instance()->GetDevices())
            rows << QString::fromUtf8(d->DevName) + " " + QString::fromUtf8(d->Adress);
        return rows.join(" | ").toStdString();
    }

    CScriptedPrompts m_prompts;
    std::vector<PROCESS_MSG> m_sent;
    std::unique_ptr<CDeviceManagePage> m_page;
    CDeviceAddPage* m_editor = nullptr;
};

TEST_F(DeviceManagePageTest, AddEditAndDeleteAnIpDeviceWithTheTreesFollowing)
{
    CMyDeviceListModel* tree = CMyDeviceListModel::Instance();
    CMyDeviceListModeModel encoders(LIST_MODE_ENCODER | LIST_MODE_VIDEO, nullptr);
    EXPECT_EQ(m_editor->PageMode(), DEV_PAGE_ENCODER);
    EXPECT_FALSE(m_editor->m_devName->isEnabled());
    EXPECT_EQ(m_editor->m_tableWidget->rowCount(), 0);

    AddDevice("gate", "127.0.0.9");
    EXPECT_EQ(m_prompts.Count(CScriptedPrompts::Kind::Message), 0) << LastMessage();
    const CDataManager::DevicePtr added = m_store->GetDeviceByName("gate");
    ASSERT_TRUE(added);
    EXPECT_STREQ(added->Adress, "127.0.0.9");
    EXPECT_EQ(added->Port, 37777);
    EXPECT_STREQ(added->UserName, "admin");
    EXPECT_STREQ(added->PassWord, "pw1");
    EXPECT_EQ(added->DevFac, 0);
    EXPECT_EQ(added->DevType, DEVICE_TYPE_DVR);
    EXPECT_EQ(added->bIp, DEVICE_LOGIN_IP);
    EXPECT_EQ(m_editor->Operate(), DEV_OPERATE_SAVED);
    ASSERT_EQ(m_editor->m_tableWidget->rowCount(), 1);
    EXPECT_EQ(m_editor->m_tableWidget->item(0, 1)->text(), "Qarn");
    EXPECT_NE(tree->FindDeviceItem(added->ID, DEVICE_TYPE_DVR), nullptr);
    EXPECT_NE(encoders.FindDeviceItem(added->ID, DEVICE_TYPE_DVR), nullptr);
    EXPECT_EQ(OperationLog(), QStringList({"Tip.Add device,Ip:127.0.0.9"}));

    // A row click fills the form but never the stored password; Modify unlocks only some fields.
    ClickRow(0);
    EXPECT_EQ(m_editor->m_devName->text(), "gate");
    EXPECT_TRUE(m_editor->m_passWord->text().isEmpty());
    EXPECT_FALSE(m_editor->m_devName->isEnabled());
    Click(m_editor->m_btnEdit);
    EXPECT_TRUE(m_editor->m_devName->isEnabled());
    EXPECT_FALSE(m_editor->m_devIp->isEnabled());
    EXPECT_FALSE(m_editor->m_cmbLoginType->isEnabled());
    Type(m_editor->m_devName, "front gate");
    Click(m_editor->m_btnReset);
    const CDataManager::DevicePtr edited = m_store->GetDevice(added->ID);
    EXPECT_STREQ(edited->DevName, "front gate");
    EXPECT_STREQ(edited->PassWord, "pw1");  // an empty field keeps the stored password
    EXPECT_EQ(tree->FindDeviceItem(added->ID, DEVICE_TYPE_DVR)->text(), "front gate");
    EXPECT_EQ(encoders.FindDeviceItem(added->ID, DEVICE_TYPE_DVR)->text(), "front gate");
    EXPECT_EQ(OperationLog(), QStringList({"Tip.Edit device,Ip:127.0.0.9"}));

    // Delete asks first; Cancel keeps the device.
    ClickRow(0);
    m_prompts.AnswerMessage(QMessageBox::Cancel);
    Click(m_editor->m_btnDel);
    EXPECT_TRUE(m_store->GetDevice(added->ID));
    EXPECT_EQ(m_editor->Operate(), DEV_OPERATE_DELETE);
    m_editor->m_tableWidget->setCurrentCell(0, 0);
    m_prompts.AnswerMessage(QMessageBox::Ok);
    Click(m_editor->m_btnDel);
    EXPECT_FALSE(m_store->GetDevice(added->ID));
    EXPECT_EQ(m_editor->m_tableWidget->rowCount(), 0);
    EXPECT_EQ(tree->EncoderGroup(), nullptr);
    EXPECT_EQ(encoders.FindDeviceItem(added->ID, DEVICE_TYPE_DVR), nullptr);
    EXPECT_EQ(OperationLog(), QStringList({"Tip.Del device,Ip:127.0.0.9"}));
}

// Each section's form and Save belong to its own list: an encoder just added, or one left in
// Modify, is neither shown in the decoder section nor saved from there as a decoder, and a
// decoder added there is listed there only.
TEST_F(DeviceManagePageTest, ASectionShowsAndSavesOnlyDevicesOfItsOwnList)
{
    using personinput::ClickOn;
    using personinput::TypeInto;
    m_page->resize(1000, 600);
    m_page->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_page.get()));
    CMyToolBox* sections = m_page->ToolBox();
    auto openSection = [&](int section) {
        ClickOn(sections->Header(section));
        ASSERT_EQ(m_editor->PageMode(), section);
    };
    auto fillForm = [&](const QString& name, const QString& address) {
        ClickOn(m_editor->m_btnAdd);
        TypeInto(m_editor->m_devName, name);
        TypeInto(m_editor->m_devIp, address);
        TypeInto(m_editor->m_devPort, "37777");
        TypeInto(m_editor->m_passWord, "pw1");
    };
    auto clickRow = [&](int row) {
        QTableWidget* table = m_editor->m_tableWidget;
        const QPoint at = table->viewport()->mapTo(m_page.get(), table->visualItemRect(table->item(row, 0)).center());
        QWidget* hit = m_page->childAt(at);
        ASSERT_EQ(hit, table->viewport());
        QTest::mouseClick(hit, Qt::LeftButton, {}, hit->mapFrom(m_page.get(), at));
    };
    // What the form shows of a device: every text field.
    auto form = [&] {
        QStringList texts;
        for (const QLineEdit* edit : {m_editor->m_devName, m_editor->m_devIp, m_editor->m_devPort, m_editor->m_macAdd,
                                      m_editor->m_userName, m_editor->m_passWord})
            texts << edit->text();
        return texts.join(QLatin1Char('|')).toStdString();
    };

    fillForm("gate", "127.0.0.9");
    ClickOn(m_editor->m_btnReset);
    ASSERT_EQ(Rows(), "gate 127.0.0.9");
    const int gate = m_store->GetDeviceByName("gate")->ID;
    openSection(DEV_PAGE_DECODER);
    EXPECT_EQ(Rows(), "");
    EXPECT_EQ(form(), "|||||") << "the decoder section shows the encoder just added";
    EXPECT_FALSE(m_editor->m_btnReset->isEnabled());

    // An add or an edit begun in the encoder list and left unsaved is not saved from the
    // decoder list, whose type list offers decoders only.
    const std::function<void()> begun[] = {
        [&] { fillForm("half", "127.0.0.11"); },
        [&] {
            clickRow(0);
            ClickOn(m_editor->m_btnEdit);
            TypeInto(m_editor->m_devName, "front gate");
        },
    };
    for (size_t i = 0; i < std::size(begun); ++i) {
        SCOPED_TRACE(i);
        openSection(DEV_PAGE_ENCODER);
        begun[i]();
        ASSERT_TRUE(m_editor->m_btnReset->isEnabled());
        openSection(DEV_PAGE_DECODER);
        EXPECT_EQ(form(), "|||||");
        EXPECT_FALSE(m_editor->m_btnReset->isEnabled());
        ClickOn(m_editor->m_btnReset);
        EXPECT_EQ(StoredRows(), "gate 127.0.0.9");
        EXPECT_EQ(m_store->GetDevice(gate)->DevType, DEVICE_TYPE_DVR);
        EXPECT_EQ(Rows(), "");
    }

    fillForm("wall", "127.0.0.10");
    ClickOn(m_editor->m_btnReset);
    EXPECT_EQ(Rows(), "wall 127.0.0.10");
    const CDataManager::DevicePtr wall = m_store->GetDeviceByName("wall");
    ASSERT_TRUE(wall);
    EXPECT_EQ(wall->DevType, DEVICE_TYPE_DECODER);
    EXPECT_NE(CMyDeviceListModel::Instance()->FindDeviceItem(wall->ID, DEVICE_TYPE_DECODER), nullptr);
    EXPECT_EQ(CMyDeviceListModel::Instance()->FindDeviceItem(wall->ID, DEVICE_TYPE_DVR), nullptr);
    openSection(DEV_PAGE_ENCODER);
    EXPECT_EQ(Rows(), "gate 127.0.0.9");
    EXPECT_EQ(form(), "|||||");
}

TEST_F(DeviceManagePageTest, SaveRefusesWhatCannotBeStored)
{
    struct Case {
        const char* name;
        const char* address;
        const char* port;
        const char* message;
    } cases[] = {
        {"a", "", "37777", "Tip.DomainName or Ip address error"},
        {"a", "10.0.0.1 ; rm", "37777", "Tip.DomainName or Ip address error"},
        {"a", "10.0.0.1", "", "Tip.Port cann't be null"},
        {"a", "10.0.0.1", "0", "Tip.Port must be from 1 to 65535"},
        {"a", "10.0.0.1", "70000", "Tip.Port must be from 1 to 65535"},
        {"", "10.0.0.1", "37777", "Tip.Name cann't be null"},
        {"a", "10.0.0.1", "37777", "Tip.The text is too long!"},  // with a user name over 64 bytes
    };
    for (const Case& c : cases) {
        Click(m_editor->m_btnAdd);
        m_editor->m_devName->setText(QString::fromUtf8(c.name));
        m_editor->m_devIp->setText(QString::fromUtf8(c.address));
        m_editor->m_devPort->setText(QString::fromUtf8(c.port));
        const bool longUser = std::string(c.message) == "Tip.The text is too long!";
        m_editor->m_userName->setText(longUser ? QString(30, QChar(0x6F22)) : QString("admin"));
        m_prompts.ClearPrompts();
        Click(m_editor->m_btnReset);
        EXPECT_EQ(LastMessage(), c.message) << c.address << " " << c.port;
        EXPECT_EQ(m_editor->Operate(), DEV_OPERATE_ADD);  // form and state kept
    }
    EXPECT_TRUE(m_store->GetDevices().empty());

    // Modify and Delete need a row; a logged-in device is refused.
    m_prompts.ClearPrompts();
    Click(m_editor->m_btnEdit);
    EXPECT_EQ(LastMessage(), "Tip.Please select a device!");
    AddDevice("gate", "127.0.0.9");
    AddDevice("gate", "127.0.0.10");
    EXPECT_EQ(LastMessage(), "Tip.The device name has been used by other device!");
    const int id = m_store->GetDeviceByName("gate")->ID;
    m_store->SetDeviceState(id, DEVICE_STATE_LOGGED_IN);
    ClickRow(0);
    Click(m_editor->m_btnEdit);
    EXPECT_EQ(LastMessage(), "Tip.Make sure the device is loginout!");
    m_prompts.AnswerMessage(QMessageBox::Ok);
    Click(m_editor->m_btnDel);
    EXPECT_EQ(LastMessage(), "Tip.Make sure the device is loginout!");
    EXPECT_TRUE(m_store->GetDevice(id));
}

TEST_F(DeviceManagePageTest, AChangeTheStoreCannotMakeIsToldWithItsCauseAndNotShownAsMade)
{
    m_store->LoadDevices();  // the operator's device file, none in it yet
    const QString file = m_root.filePath("User/tester/data.xml");
    AddDevice("gate", "127.0.0.9");
    ASSERT_EQ(m_prompts.Count(CScriptedPrompts::Kind::Message), 0) << LastMessage();
    ASSERT_TRUE(QFile::exists(file));
    const std::string shown = Rows();
    ASSERT_EQ(shown, "gate 127.0.0.9");
    OperationLog();

    // A folder where the device file belongs: nothing can replace it.
    ASSERT_TRUE(QFile::rename(file, file + ".kept"));
    ASSERT_TRUE(QDir().mkpath(file));
    const std::string notWritten = "Tip.The change was not made: the device file cannot be written!\n" + file.toStdString();
    const struct Case {
        const char* change;
        std::function<void()> make;
        std::string message;
    } cases[] = {
        {"add", [&] { AddDevice("yard", "127.0.0.10"); }, notWritten},
        {"edit",
         [&] {
             ClickRow(0);
             Click(m_editor->m_btnEdit);
             Type(m_editor->m_devName, "front gate");
             Click(m_editor->m_btnReset);
         },
         notWritten},
        {"delete",
         [&] {
             ClickRow(0);
             m_prompts.AnswerMessage(QMessageBox::Ok);
             Click(m_editor->m_btnDel);
         },
         notWritten},
        {"add at a taken address", [&] { AddDevice("yard", "127.0.0.9"); },
         "Tip.Another device already has this IP address or domain name!"},
        {"add without the password key",
         [&] {
             CCipherKey::Clear();
             AddDevice("yard", "127.0.0.10");
             CCipherKey::Set(QByteArray::fromHex(TestStore::kKeyHex));
         },
         "Tip.The device password cannot be stored enciphered: the installation key is missing!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        m_prompts.ClearPrompts();
        c.make();
        EXPECT_EQ(LastMessage().substr(0, c.message.size()), c.message);
        EXPECT_EQ(Rows(), shown) << "the window shows what is stored";
        EXPECT_EQ(StoredRows(), shown);
        EXPECT_TRUE(OperationLog().isEmpty()) << "nothing is logged as done";
    }

    // A restart while the file still cannot be written, then with the file back: the list is
    // the one the window showed.
    m_page.reset();
    CDataManager::Release();
    ASSERT_TRUE(QDir(file).removeRecursively());
    ASSERT_TRUE(QFile::rename(file + ".kept", file));
    ASSERT_TRUE(m_root.UseOperator("tester"));
    CDataManager::Instance()->LoadDevices();
    EXPECT_EQ(StoredRows(), shown);
}

TEST_F(DeviceManagePageTest, DefaultPasswordFactoryAndSerialLogin)
{
    Click(m_editor->m_btnAdd);
    ChooseModel(6);
    EXPECT_EQ(m_editor->m_devPort->text(), "6666");
    EXPECT_EQ(m_editor->m_cmbDevType->currentData().toInt(), DEVICE_TYPE_IPC);
    EXPECT_TRUE(m_editor->m_passWord->text().isEmpty());  // armed, never shown
    Type(m_editor->m_devName, "cam");
    Type(m_editor->m_devIp, "127.0.0.7");
    Click(m_editor->m_btnReset);
    const CDataManager::DevicePtr cam = m_store->GetDeviceByName("cam");
    ASSERT_TRUE(cam);
    EXPECT_STREQ(cam->PassWord, "qoret");
    EXPECT_EQ(cam->Port, 6666);
    EXPECT_EQ(cam->DevFac, 6);

    // Serial login hides and clears the address; an unconfirmed serial is refused.
    Click(m_editor->m_btnAdd);
    Type(m_editor->m_devIp, "10.1.1.1");
    m_editor->m_cmbLoginType->setCurrentIndex(DEVICE_LOGIN_DDNS);
    EXPECT_TRUE(m_editor->m_devIp->text().isEmpty());
    EXPECT_TRUE(m_editor->m_devPort->text().isEmpty());
    EXPECT_TRUE(m_editor->m_macAdd->isEnabled());
    Type(m_editor->m_devName, "remote");
    m_prompts.ClearPrompts();
    Click(m_editor->m_btnReset);
    EXPECT_EQ(LastMessage(), "Tip.Serial Num cann't be null");
    Type(m_editor->m_macAdd, "SN 1");
    Click(m_editor->m_btnReset);
    EXPECT_EQ(LastMessage(), "Tip.Serial Num error");
    EXPECT_FALSE(m_store->GetDeviceByName("remote"));
}

TEST_F(DeviceManagePageTest, ASerialCheckWithASilentDdnsServerLeavesTheWindowAnsweringAndCanBeCancelled)
{
    // A DDNS server that takes the connection and never answers.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0));
    const CDdnsClient::Settings before = CDdnsClient::Instance().GetSettings();
    CDdnsClient::Settings settings;
    settings.serverAddress = QStringLiteral("127.0.0.1");
    settings.serverPort = silent.serverPort();
    settings.loginName = QStringLiteral("operator");
    settings.loginPassword = QStringLiteral("secret");
    CDdnsClient::Instance().SetSettings(settings);
    // The lookup's waits for the server end only when the test moves this clock.
    CManualClock clock;
    CClockOverride useClock(clock);

    Click(m_editor->m_btnAdd);
    m_editor->m_cmbLoginType->setCurrentIndex(DEVICE_LOGIN_DDNS);
    Type(m_editor->m_devName, "remote");
    Type(m_editor->m_macAdd, "SN-0001");
    m_prompts.ClearPrompts();

    testwait::EventLoopProbe probe;
    QString notice;
    bool lookupWaited = false;
    m_prompts.AnswerDialog([&](QDialog& dialog) {
        if (auto* message = qobject_cast<CMessageDialog*>(&dialog))
            notice = message->Text();
        // The lookup waits for the server on its own thread while the window runs on.
        lookupWaited = testwait::SpinUntil([&] { return clock.Sleepers() >= 1; });
        testwait::SpinUntil([] { return false; }, 1000);
        auto* cancel = dialog.findChild<QPushButton*>(QStringLiteral("m_btnCancel"));
        ASSERT_TRUE(cancel);
        QTest::mouseClick(cancel, Qt::LeftButton);
    });
    probe.Start();
    Click(m_editor->m_btnReset);
    probe.Stop();

    EXPECT_EQ(notice, "Tip.Checking the serial number with the DDNS server...");
    EXPECT_TRUE(lookupWaited);
    EXPECT_LT(probe.StalledShare(), testwait::EventLoopProbe::kNotAnswering)
        << "longest gap " << probe.LongestGapMs() << " ms of " << probe.MeasuredMs();
    // Cancelled: nothing saved, nothing reported, the form still open for another try.
    EXPECT_FALSE(m_store->GetDeviceByName("remote"));
    EXPECT_EQ(m_prompts.Count(CScriptedPrompts::Kind::Message), 0) << LastMessage();
    EXPECT_TRUE(m_editor->m_macAdd->isEnabled());

    // The abandoned lookup stops waiting for the server: it ends while the clock stands still,
    // so it holds up neither the next lookup nor the end of the program.
    EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(testwait::kWaitMs)) << "the cancelled lookup still waits";
    clock.Advance(CDdnsClient::kAnswerWaitMs + 1);  // frees it should it still wait
    EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(testwait::kWaitMs));
    EXPECT_EQ(CDdnsClient::Instance().ConnectionCount(), 0u);
    CDdnsClient::Instance().SetSettings(before);
}

TEST_F(DeviceManagePageTest, SearchNoticesFillTheTableAndTickedRowsAreAdded)
{
    auto found = [&](const char* address, int fac, int port) {
        DEVICE_INFO d{};
        CopyFixedText(d.DevName, address);
        CopyFixedText(d.Adress, address);
        CopyFixedText(d.MAC, "00:11:22:33:44:55");
        CopyFixedText(d.UserName, "admin");
        d.Port = port;
        d.DevType = DEVICE_TYPE_IPC;
        d.DevFac = fac;
        m_store->AddSearchedDevice(d);
    };
    m_page->ToolBox()->setCurrentItem(2);
    ASSERT_EQ(m_editor->PageMode(), DEV_PAGE_SEARCH);
    EXPECT_FALSE(m_editor->m_devInfoWidget->isVisibleTo(m_editor));
    Click(m_editor->m_btnsearch);
    ASSERT_EQ(m_sent.size(), 1u);
    EXPECT_EQ(m_sent[0].type, CMD_SEARCH_DEVICES);
    EXPECT_EQ(m_sent[0].kind, MSG_KIND_NOTICE);
    EXPECT_FALSE(m_editor->m_btnsearch->isEnabled());
    EXPECT_TRUE(m_editor->m_searchBusy->isVisibleTo(m_editor)) << "the search shows that it runs";
    EXPECT_EQ(m_editor->Operate(), DEV_OPERATE_SEARCH);

    found("127.0.0.2", 0, 34567);
    found("bad name\x01", 0, 34567);  // not an address: never listed
    found("127.0.0.3", 0, 0);          // no port: never listed
    found("127.0.0.4", 6, 554);
    m_page->PostSearchResult(1, 0);  // queued, as from the reply pump
    ASSERT_TRUE(testwait::SpinUntil([&] { return m_editor->m_tableWidget->rowCount() == 2; }, 10000))
        << m_editor->m_tableWidget->rowCount();
    // One family's answer is not the end of the search: the others are still listening.
    EXPECT_FALSE(m_editor->m_btnsearch->isEnabled());
    EXPECT_TRUE(m_editor->m_searchBusy->isVisibleTo(m_editor));
    EXPECT_EQ(m_editor->m_tableWidget->item(1, 1)->text(), "Yutto");
    found("127.0.0.5", 3, 37777);
    m_page->PostSearchResult(0, 3);
    ASSERT_TRUE(testwait::SpinUntil([&] { return m_editor->m_tableWidget->rowCount() == 3; }, 10000))
        << m_editor->m_tableWidget->rowCount();
    m_page->PostSearchResult(0, 6);  // an answer already listed by the full listing: not twice
    QCoreApplication::processEvents();
    EXPECT_EQ(m_editor->m_tableWidget->rowCount(), 3);
    EXPECT_TRUE(m_editor->m_searchBusy->isVisibleTo(m_editor));
    // Every family has answered: the search looks over only now.
    m_page->PostSearchResult(MsgSearchResult::kEnded, 0);
    ASSERT_TRUE(testwait::SpinUntil([&] { return m_editor->m_btnsearch->isEnabled(); }, 10000));
    EXPECT_FALSE(m_editor->m_searchBusy->isVisibleTo(m_editor));
    EXPECT_EQ(m_editor->m_tableWidget->rowCount(), 3);

    QTableWidget* table = m_editor->m_tableWidget;
    table->item(1, 0)->setCheckState(Qt::Checked);
    table->item(2, 0)->setCheckState(Qt::Checked);
    Click(m_editor->m_btnAdd);
    const CDataManager::DevicePtr yutto = m_store->GetDeviceByAddress("127.0.0.4");
    ASSERT_TRUE(yutto);
    EXPECT_EQ(yutto->DevFac, 6);
    EXPECT_EQ(yutto->Port, 554);
    EXPECT_TRUE(m_store->GetDeviceByAddress("127.0.0.5"));
    EXPECT_FALSE(m_store->GetDeviceByAddress("127.0.0.2"));
    // Rows in table order: the repeated answer of factory 6 moved its row after factory 3's.
    EXPECT_EQ(OperationLog(), QStringList({"Tip.Add device,Ip:127.0.0.5", "Tip.Add device,Ip:127.0.0.4"}));

    // The same rows again: refused at the first one.
    Click(m_editor->m_btnAdd);
    EXPECT_EQ(LastMessage(), "Tip.The device name has been used by other device!");

    // No adapter answered.
    m_page->PostSearchResult(-1, 0);
    ASSERT_TRUE(testwait::SpinUntil(
        [&] { return LastMessage() == "Tip.Search device error!"; }, 10000)) << LastMessage();

    // An answer while another section is open is kept in the store and shown on return.
    m_page->ToolBox()->setCurrentItem(0);
    found("127.0.0.6", 6, 554);
    m_page->PostSearchResult(0, 6);
    QCoreApplication::processEvents();
    EXPECT_EQ(table->rowCount(), 2);  // the encoder table: the two devices added above
    m_page->ToolBox()->setCurrentItem(2);
    EXPECT_EQ(table->rowCount(), 4);
}

}  // namespace
