// Operator accounts as the administrator keeps them: the operator page driven as a person would
// (add, modify, delete, rights, ticks in the device tree, the picture), the cards, the operator
// device model, the refusals for anyone but the administrator, the folder removal that must stay
// inside User, and the new operator's login seeing only what was given.
#include "DevicesFixture.h"

#include "core/cipher/CPasswordCheck.h"
#include "core/cipher/CRenewedKeyAccounts.h"
#include "core/cipher/PasswordCipher.h"
#include "core/formats/users/CUserListXml.h"
#include "core/hub/CRuntimeState.h"
#include "core/hub/ProcessCmd.h"
#include "core/store/CDeviceEvents.h"
#include "devices/users/CPersonnelManagePage.h"
#include "devices/users/CUserDeviceModel.h"
#include "devices/users/CUserInfoWidget.h"
#include "devices/users/OperatorFolders.h"
#include "shell/widgets/CScriptedPrompts.h"

#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QStandardItem>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

#include <map>
#include <memory>

namespace {

// Each test starts with the administrator signed in and two cameras and a decoder in the store.
// The page is built on its first use, so a test first lays out accounts and files on disk and only
// then calls a helper that goes through Page(). Results are read back from the files under User,
// from the cards, from the recorded prompts and from the queued log lines.
class PersonnelPageTest : public DevicesFixture {
protected:
    void SetUp() override
    {
        DevicesFixture::SetUp();
        // The operator is named with a capital while the folder is lower-case: the list is read
        // back from User/admin.
        ASSERT_TRUE(m_store->SetOperator("Admin", m_root.filePath("User")));
        ASSERT_TRUE(QDir(m_root.path()).mkpath("User/admin"));
        // The devices go into the store before the device model is first asked for, so it has them
        // without any sig_AddDevice. The tests find them under the address 10.0.0. followed by the
        // name, and type 3 puts dec1 in the decoder group.
        m_cam1 = Store("cam1", 1, 4);
        m_cam2 = Store("cam2", 2, 1);
        m_dec1 = Store("dec1", 3, 0);
    }
    // The page goes first because its tree shows the items of the CUserDeviceModel singleton.
    // Releasing the singletons keeps ticks, rows and unread log messages from reaching the next
    // test.
    void TearDown() override
    {
        m_page.reset();
        CUserDeviceModel::Release();
        CRuntimeState::Release();
        DevicesFixture::TearDown();
    }
    // Takes a folder name or a longer path such as bob/data.xml. Without a name the result is the
    // User folder with a trailing slash.
    QString UserDir(const QString& name = QString()) const { return m_root.filePath("User/" + name); }
    CPersonnelManagePage* Page()
    {
        // Created once and kept, so accounts written with WriteOperator must be on disk and in the
        // list before the first call to get their cards. The operator signed in at that moment
        // also decides what the page lists.
        if (!m_page)
            m_page = std::make_unique<CPersonnelManagePage>();
        return m_page.get();
    }
    // Looks a widget up by object name anywhere below the page. A missing one is reported with
    // EXPECT, as ASSERT cannot be used in a function that returns a value, and the caller then
    // gets null.
    template <typename T>
    T* Find(const char* name)
    {
        T* w = Page()->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // Serves push buttons; the rights are tool buttons and are clicked through Find<QToolButton>.
    void Click(const char* button) { QTest::mouseClick(Find<QPushButton>(button), Qt::LeftButton); }
    // Sends the text key by key, so the field's validator sees each character as it would from a
    // person; setText() would go past it. An empty text leaves the field empty.
    void Type(const char* edit, const QString& text)
    {
        QLineEdit* e = Find<QLineEdit>(edit);
        e->clear();
        QTest::keyClicks(e, text);
    }
    // A tick in the tree as a person makes it: the box changes, then the view reports the click.
    void Tick(const char* address, bool on)
    {
        QStandardItem* item = CUserDeviceModel::Instance()->FindDevice(address, 0);
        ASSERT_NE(item, nullptr) << address;
        item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
        // Setting the state on the item changes the model but does not raise the view's clicked
        // signal, so it is emitted here.
        emit Page()->DeviceTree()->clicked(item->index());
    }
    // Opens the form for a new operator and leaves it open. Rights, ticks and other fields are set
    // afterwards, and the caller ends with m_btnOk or m_btnCancel.
    void FillNew(const QString& name, const QString& password, const QString& check)
    {
        Click("m_btnAdd");
        Type("m_editUserName", name);
        Type("m_edPassword", password);
        Type("m_edPasswordCheck", check);
    }
    // Makes the card the active one, which the edit and delete buttons then act on.
    void ClickHeader(CUserInfoWidget* card) { QTest::mouseClick(card->Header(), Qt::LeftButton); }
    // An operator on disk and in the administrator's list, as an earlier session left it.
    void WriteOperator(const char* name, int power, int type = 0, const char* password = "old")
    {
        // Needs the administrator signed in, since SaveUserList() returns -1 for anyone else.
        // Writes no data.xml, so the operator starts without devices. Type 1 makes a system
        // manager, and power is the mask of rights.
        ASSERT_TRUE(QDir(m_root.path()).mkpath("User/" + QString::fromLatin1(name)));
        CUserInfoXml info;
        CopyFixedText(info.UserName, name);
        const auto enc = EncryptText(QByteArray(password));
        ASSERT_TRUE(enc);
        CopyFixedText(info.UserPassword, enc->constData());
        CopyFixedText(info.UserPhone, "555");
        info.UserPower = power;
        info.UserType = type;
        USER_LIST_ITEM item{};
        CopyFixedText(item.UserName, name);
        // The list hands out the id and the account file carries it, so the user is added before
        // the file is saved.
        info.UserID = static_cast<uint32_t>(m_store->GetUserList()->AddUser(&item));
        ASSERT_EQ(info.SaveFile(QFile::encodeName(UserDir(name) + "/userinfo.xml").constData()), 0);
        ASSERT_EQ(m_store->SaveUserList(), 0);
    }
    // Compares with the name as the card shows it, which is lower-case for an operator added
    // through the page. Gives null when there is no such card, which the tests use to show that
    // one is gone.
    CUserInfoWidget* CardOf(const QString& name)
    {
        for (CUserInfoWidget* card : Page()->Cards())
            if (card->NameText() == name)
                return card;
        return nullptr;
    }
    // Empties the queue of CRuntimeState, so each call returns the lines since the last one. Tests
    // also call it just to drop lines from their preparation. The action and the name stand
    // together without a space, as in "User.Add userbob".
    std::vector<std::string> LogLines()
    {
        std::vector<std::string> lines;
        PROCESS_MSG msg{};
        while (CRuntimeState::Instance()->TakeFirstMessage(&msg) == 0)
            lines.emplace_back(msg.Text());
        return lines;
    }
    static QStringList Addresses(const QString& dataXml)
    {
        XMLDeviceInfo file;
        QStringList out;
        // A file that cannot be loaded gives the same empty list as one without devices, so
        // callers compare with a list that has an entry.
        if (file.LoadFile(dataXml) != 0)
            return out;
        DEVICE_INFO d{};
        // Both calls return 0 as long as they deliver a device.
        for (int r = file.GetFirstDevice(&d); r == 0; r = file.GetNextDevice(&d))
            out << QString::fromUtf8(d.Adress);
        return out;
    }

    // Records the messages the page shows and hands out answers queued beforehand. It is declared
    // before m_page, so it is there before the page is made and outlives it.
    CScriptedPrompts m_prompts;
    std::unique_ptr<CPersonnelManagePage> m_page;
    // Ids given by the store; the signals of CDeviceEvents carry these rather than addresses.
    int m_cam1 = 0, m_cam2 = 0, m_dec1 = 0;
};

// Follows one add through everything it leaves behind: the account file, the device list, the
// administrator's list, the card and the log line. The files are loaded anew from disk, so a value
// held only in memory would not pass.
TEST_F(PersonnelPageTest, AddingBobWritesHisFolderFilesListAndCard)
{
    FillNew("Bob", "s3cret", "s3cret");
    Type("m_editPhone", "0123-45");
    QTest::mouseClick(Find<QToolButton>("m_btnPlayback"), Qt::LeftButton);
    QTest::mouseClick(Find<QToolButton>("m_btnEmap"), Qt::LeftButton);
    Tick("10.0.0.cam1", true);
    // Ticked and unticked again: dec1 must leave the table of the form and must not reach
    // data.xml, which leaves cam1 as the one row.
    Tick("10.0.0.dec1", true);
    Tick("10.0.0.dec1", false);
    EXPECT_EQ(Page()->EditCard()->DeviceTable()->rowCount(), 1);
    Click("m_btnOk");
    EXPECT_EQ(m_prompts.Count(CScriptedPrompts::Kind::Message), 0);

    // The name is lower-cased before it names anything.
    ASSERT_TRUE(QFileInfo(UserDir("bob")).isDir());
    CUserInfoXml saved;
    ASSERT_EQ(saved.LoadFile(QFile::encodeName(UserDir("bob/userinfo.xml")).constData()), 0);
    EXPECT_STREQ(saved.UserName, "bob");
    EXPECT_STREQ(saved.UserPhone, "0123-45");
    EXPECT_EQ(saved.UserType, 0);
    // Playback is bit 1 and the e-map bit 7: 0x02 + 0x80 = 0x82.
    EXPECT_EQ(saved.UserPower, 0x82);
    // A text that cannot be decrypted becomes "?", so the comparison fails with a readable value
    // instead of reading an empty optional.
    EXPECT_EQ(DecryptText(QByteArray(saved.UserPassword)).value_or("?"), "s3cret");
    EXPECT_FALSE(QByteArray(saved.UserPassword).contains("s3cret"));
    // With the check that proves the password after a lost key.
    EXPECT_TRUE(CPasswordCheck::Matches(QByteArray(saved.PasswordCheck), "bob", "s3cret"));
    EXPECT_EQ(Addresses(UserDir("bob/data.xml")), QStringList{"10.0.0.cam1"});

    CUserListXml list;
    ASSERT_EQ(list.LoadFile(QFile::encodeName(UserDir("admin/userlist.xml")).constData()), 0);
    EXPECT_TRUE(list.IsUserExist("bob"));

    ASSERT_EQ(Page()->Cards().size(), 1);
    CUserInfoWidget* card = Page()->Cards().front();
    EXPECT_EQ(card->NameText(), "bob");
    EXPECT_EQ(card->TypeText(), "User.Normal user");
    EXPECT_EQ(card->PowerText(), " User.Playback User.E-map");
    EXPECT_EQ(card->DeviceTable()->rowCount(), 1);
    // After a successful add the form is closed: no card is selected and the device tree takes no
    // ticks until the next add or edit.
    EXPECT_EQ(Page()->ActiveCard(), nullptr);
    EXPECT_FALSE(Page()->DeviceTree()->isEnabled());
    EXPECT_EQ(LogLines(), std::vector<std::string>{"User.Add userbob"});
}

// Adds one operator per case and reads the mask from the account file, then checks how a mask is
// turned into the text on a card.
TEST_F(PersonnelPageTest, RightsMasksFromButtonsAndTexts)
{
    struct Case {
        std::vector<const char*> buttons;
        int mask;
    };
    // Monitor is 0x01 and playback 0x02; PTZ and backup bring the remaining 0x0C, which makes
    // 0x0F. Alarm 0x40 and e-map 0x80 make 0xC0. The empty case shows that an operator without any
    // right is accepted.
    const Case cases[] = {
        {{}, 0x00},
        {{"m_btnMonitor"}, 0x01},
        {{"m_btnMonitor", "m_btnPlayback", "m_btnPtz", "m_btnBackUp"}, 0x0F},
        {{"m_btnAlarm", "m_btnEmap"}, 0xC0},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Each case needs a name of its own, op0 to op3, as a taken one is refused. The form is
        // the same one each time, so 0xC0 in the last case also shows that the rights of the case
        // before were cleared.
        const QString name = QStringLiteral("op%1").arg(n++);
        FillNew(name, "pw", "pw");
        for (const char* b : c.buttons)
            QTest::mouseClick(Find<QToolButton>(b), Qt::LeftButton);
        Click("m_btnOk");
        CUserInfoXml saved;
        ASSERT_EQ(saved.LoadFile(QFile::encodeName(UserDir(name + "/userinfo.xml")).constData()), 0);
        EXPECT_EQ(saved.UserPower, c.mask) << name.toStdString();
    }
    // Device and decoder management have no buttons a person can reach on a new operator.
    EXPECT_FALSE(Find<QToolButton>("m_btnDeviceMag")->isVisibleTo(Page()));
    EXPECT_FALSE(Find<QToolButton>("m_btnDecod")->isVisibleTo(Page()));

    // The separator belongs to the right and not to its place in the text: bits 1 to 3 bring a
    // leading space and bit 4 a comma. Playback alone therefore starts with a space, and 0x100,
    // above the eight rights, gives nothing.
    EXPECT_EQ(CUserInfoWidget::RightsText(0x1F),
              "User.Real Monitor User.Playback User.PTZCtrl User.BackUp,User.Device Manage");
    EXPECT_EQ(CUserInfoWidget::RightsText(0x02), " User.Playback");
    EXPECT_EQ(CUserInfoWidget::RightsText(0x100), "");
}

TEST_F(PersonnelPageTest, ModifyKeepsHiddenRightsAndNeverShowsThePassword)
{
    // 0x31 holds monitor 0x01 and the two rights 0x10 and 0x20 that have no button to reach here.
    // Clicking playback adds 0x02, so 0x33 must be saved; a mask built from the visible buttons
    // alone would come out as 0x03.
    WriteOperator("carol", 0x31);
    CUserInfoWidget* card = CardOf("carol");
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->PhoneText(), "555");
    ClickHeader(card);
    ASSERT_EQ(Page()->ActiveCard(), card);
    Click("m_btnEdit");
    EXPECT_EQ(Page()->EditMode(), CPersonnelManagePage::EDIT_MODIFY);
    EXPECT_TRUE(Find<QLineEdit>("m_edPassword")->text().isEmpty());
    EXPECT_TRUE(Find<QLineEdit>("m_edPasswordCheck")->text().isEmpty());
    // The name is also the name of the folder and the key in the list, so a modify leaves it
    // fixed.
    EXPECT_FALSE(Find<QLineEdit>("m_editUserName")->isEnabled());
    QTest::mouseClick(Find<QToolButton>("m_btnPlayback"), Qt::LeftButton);
    Tick("10.0.0.cam2", true);
    Click("m_btnOk");

    CUserInfoXml saved;
    const QByteArray file = QFile::encodeName(UserDir("carol/userinfo.xml"));
    ASSERT_EQ(saved.LoadFile(file.constData()), 0);
    EXPECT_EQ(saved.UserPower, 0x33);
    // Blank fields keep the stored password.
    EXPECT_EQ(DecryptText(QByteArray(saved.UserPassword)).value_or("?"), "old");
    EXPECT_EQ(Addresses(UserDir("carol/data.xml")), QStringList{"10.0.0.cam2"});
    // The card found before the save is still the one on the page: a modify updates it in place,
    // so the pointer stays valid.
    EXPECT_EQ(card->DeviceTable()->rowCount(), 1);
    EXPECT_EQ(LogLines(), std::vector<std::string>{"User.Edit usercarol"});

    // A new password replaces it; the list keeps the same id.
    Click("m_btnEdit");
    Type("m_edPassword", "fresh");
    Type("m_edPasswordCheck", "fresh");
    Click("m_btnOk");
    ASSERT_EQ(saved.LoadFile(file.constData()), 0);
    EXPECT_EQ(DecryptText(QByteArray(saved.UserPassword)).value_or("?"), "fresh");
    EXPECT_TRUE(CPasswordCheck::Matches(QByteArray(saved.PasswordCheck), "carol", "fresh"));
    // Nothing was ticked in this second edit. The device survives because the edit starts from the
    // operator's stored devices; starting with an empty tree would have written an empty list.
    EXPECT_EQ(Addresses(UserDir("carol/data.xml")), QStringList{"10.0.0.cam2"});

    // A change that sets no password keeps the check of the one it keeps.
    const QByteArray check(saved.PasswordCheck);
    Click("m_btnEdit");
    QTest::mouseClick(Find<QToolButton>("m_btnEmap"), Qt::LeftButton);
    Click("m_btnOk");
    ASSERT_EQ(saved.LoadFile(file.constData()), 0);
    EXPECT_EQ(QByteArray(saved.PasswordCheck), check);
    EXPECT_EQ(DecryptText(QByteArray(saved.UserPassword)).value_or("?"), "fresh");
}

// The mark lives in User/Config.ini and the password in the operator's own file, so the test
// changes first the rights and then the password and looks at both places after each save.
TEST_F(PersonnelPageTest, APasswordSetForAnAccountMarkedAtAKeyRenewalEndsItsMarkAndOtherChangesKeepIt)
{
    WriteOperator("erin", 1);
    // A renewal of a lost key marked erin's stored password as one to be typed again.
    {
        // The block ends the life of the QSettings object, whose destructor writes the mark to
        // disk before the page works with the file.
        QSettings keyFile(UserDir("Config.ini"), QSettings::IniFormat);
        CRenewedKeyAccounts::Mark(keyFile, UserDir(), *CCipherKey::Cipher());
    }
    const auto marked = [this] {
        // The account file is read again on each call, as the answer depends on the password
        // stored at that moment as well as on the mark.
        CUserInfoXml info;
        EXPECT_EQ(info.LoadFile(QFile::encodeName(UserDir("erin/userinfo.xml")).constData()), 0);
        return CRenewedKeyAccounts::Predates(UserDir(), "erin", QByteArray(info.UserPassword));
    };
    ASSERT_TRUE(marked());
    ClickHeader(CardOf("erin"));
    Click("m_btnEdit");
    QTest::mouseClick(Find<QToolButton>("m_btnPlayback"), Qt::LeftButton);
    Click("m_btnOk");
    EXPECT_TRUE(marked()) << "rights changed, the password left: erin still types it";

    Click("m_btnEdit");
    Type("m_edPassword", "fresh");
    Type("m_edPasswordCheck", "fresh");
    Click("m_btnOk");
    EXPECT_FALSE(marked());
    // The key itself is looked up too, because a mark left behind for the previous password could
    // also make the check above come out false.
    EXPECT_FALSE(QSettings(UserDir("Config.ini"), QSettings::IniFormat).contains("KeyRenewal/Accounts/erin"))
        << "the mark is gone, not only outdated";
}

TEST_F(PersonnelPageTest, AModifyWhoseDeviceListCannotBeWrittenShowsWhatTheFilesHold)
{
    WriteOperator("dave", 1);
    // A folder where the device list belongs: the account file is written, the list is not.
    ASSERT_TRUE(QDir().mkpath(UserDir("dave/data.xml")));
    CUserInfoWidget* card = CardOf("dave");
    ASSERT_NE(card, nullptr);
    ClickHeader(card);
    Click("m_btnEdit");
    Type("m_editPhone", "777");
    Tick("10.0.0.cam2", true);
    Click("m_btnOk");
    EXPECT_EQ(m_prompts.Last(CScriptedPrompts::Kind::Message).text, "Tip.Save user failed!");
    // The account file is written before the device list and is not taken back when the list
    // fails. The new phone number is therefore on disk although the modify was reported as failed.
    CUserInfoXml saved;
    ASSERT_EQ(saved.LoadFile(QFile::encodeName(UserDir("dave/userinfo.xml")).constData()), 0);
    EXPECT_STREQ(saved.UserPhone, "777");
    EXPECT_EQ(card->PhoneText(), "777") << "the card shows the account as its file has it";
    EXPECT_EQ(card->DeviceTable()->rowCount(), 0) << "and the devices as theirs";
    // The line in the log stands for a completed change, so a half-done one leaves none.
    EXPECT_TRUE(LogLines().empty());
}

TEST_F(PersonnelPageTest, AddRefusesBadNamesPasswordsAndTakenNames)
{
    WriteOperator("bob", 1);
    struct Case {
        QString name, password, check;
        const char* message;
    };
    // The rows also fix the order of the checks. The first has neither a name nor matching
    // passwords and must complain about the passwords; with matching ones the missing name comes
    // next. ADMIN is refused although the list holds just bob, and BoB because names are compared
    // in lower case. For dave two empty passwords match, so the missing password is what is left
    // to report.
    const Case cases[] = {
        {"", "a", "b", "Tip.Please make sure the input password is right!"},
        {"", "a", "a", "Tip.Please input the user name!"},
        {"ADMIN", "a", "a", "Tip.The user exists,please change another name!"},
        {"BoB", "a", "a", "Tip.The user exists,please change another name!"},
        {"dave", "", "", "Tip.Please input the password!"},
    };
    for (const Case& c : cases) {
        // Drops the message of the previous case, so Last() cannot pass on an old one.
        m_prompts.ClearPrompts();
        FillNew(c.name, c.password, c.check);
        Click("m_btnOk");
        EXPECT_EQ(m_prompts.Last(CScriptedPrompts::Kind::Message).text, c.message) << c.name.toStdString();
        // A refusal leaves the form open with what was typed, so the case has to cancel it before
        // the next one can start.
        EXPECT_TRUE(Find<QWidget>("m_editWidget")->isVisibleTo(Page()));
        Click("m_btnCancel");
    }
    // Text put into the field past its validator (a paste, a script) is still checked.
    for (const QString name : {"../evil", "a b", "x/y"}) {
        m_prompts.ClearPrompts();
        FillNew(QString(), "a", "a");
        Find<QLineEdit>("m_editUserName")->setText(name);
        Click("m_btnOk");
        EXPECT_EQ(m_prompts.Last(CScriptedPrompts::Kind::Message).text, "Tip.Please input the user name!");
        Click("m_btnCancel");
    }
    EXPECT_FALSE(QFileInfo::exists(UserDir("dave")));
    // "../evil" taken from inside User would have landed here, beside the User folder.
    EXPECT_FALSE(QFileInfo::exists(m_root.filePath("evil")));
    EXPECT_EQ(m_store->GetUserList()->UserCount(), 1u);
    EXPECT_TRUE(LogLines().empty());
}

// Every file, folder and link below the test's installation, with the bytes of each file.
std::map<QString, QByteArray> TreeBytes(const QString& root)
{
    std::map<QString, QByteArray> tree;
    // QDir::System makes broken links show up on Unix. Without the FollowSymlinks flag the
    // iterator does not descend into linked folders, so a link is recorded as itself and what it
    // points to appears once, under its own path.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        const QString key = QDir(root).relativeFilePath(info.filePath());
        // Asked before isDir(), which follows a link: a link to a folder would otherwise be
        // recorded as a plain folder, and replacing one by the other would go unnoticed.
        if (info.isSymLink()) {
            tree[key] = "link to " + info.symLinkTarget().toUtf8();
        } else if (info.isDir()) {
            tree[key] = "folder";
        } else {
            QFile f(info.filePath());
            tree[key] = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("unreadable");
        }
    }
    return tree;
}

TEST_F(PersonnelPageTest, AddNeverWritesOverAFolderThatIsThereAndANewNameStillAdds)
{
    // Accounts as other ways leave them: none of them is in the administrator's list.
    const auto account = [this](const QString& folder, const char* name, int type, const char* address) {
        // The folder and the name inside the account file are given separately, so that Legacy can
        // hold the account legacy. An ASSERT that fails in here leaves just the lambda, and the
        // failure is still recorded.
        ASSERT_TRUE(QDir().mkpath(UserDir(folder)));
        CUserInfoXml info;
        CopyFixedText(info.UserName, name);
        const auto enc = EncryptText(QByteArray("old"));
        ASSERT_TRUE(enc);
        CopyFixedText(info.UserPassword, enc->constData());
        info.UserID = 7;
        info.UserType = type;
        info.UserPower = 0x0B;
        ASSERT_EQ(info.SaveFile(QFile::encodeName(UserDir(folder + "/userinfo.xml")).constData()), 0);
        XMLDeviceInfo devices;
        // SaveFile() takes no path of its own here, so the path is set first.
        devices.SetPath(UserDir(folder + "/data.xml"));
        DEVICE_INFO device = Device("staged", 1, 4, 0, address);
        ASSERT_GT(devices.AddDevice(&device), 0);
        ASSERT_EQ(devices.SaveFile(), 0);
    };
    account("admin", "admin", 1, "10.0.0.cam1");
    WriteOperator("bob", 1);
    account("opx", "opx", 0, "10.0.0.cam1");                 // staged with orvane_stage_operator
    account("boss", "boss", 1, "10.0.0.cam2");               // another administrator, with a list
    {
        CUserListXml bossList;
        USER_LIST_ITEM worker{};
        CopyFixedText(worker.UserName, "worker");
        ASSERT_EQ(bossList.AddUser(&worker), 1);
        ASSERT_EQ(bossList.SaveFile(QFile::encodeName(UserDir("boss/userlist.xml")).constData()), 0);
    }
    account("Legacy", "legacy", 0, "10.0.0.cam2");           // copied from a case-blind system
    ASSERT_TRUE(QDir().mkpath(UserDir("hollow/maps")));      // left behind, no account file
    ASSERT_TRUE(QDir(m_root.path()).mkpath("outside/home"));  // a link named like an operator
    // The first argument is what the link points to and the second the link itself.
    ASSERT_TRUE(QFile::link(m_root.filePath("outside/home"), UserDir("away")));
    {
        QFile plan(m_root.filePath("outside/plan.txt"));      // a link to a file, and a broken one
        ASSERT_TRUE(plan.open(QIODevice::WriteOnly));
        ASSERT_TRUE(QFile::link(plan.fileName(), UserDir("planlink")));
        ASSERT_TRUE(QFile::link(m_root.filePath("outside/gone"), UserDir("gone")));
    }
    {
        QFile notes(UserDir("notes"));                        // a plain file where a folder would go
        ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
        // Counted in bytes: 4 for "kept", 3 for the newline, \x01 and \xff, and 14 for the rest,
        // 21 in all. The odd bytes would show a file rewritten as text.
        ASSERT_EQ(notes.write("kept\n\x01\xff byte for byte"), 21);
    }
    Page();
    // The state to compare with is taken after the page is built, and the log is emptied, so the
    // loop below sees just what its own attempts cause.
    const size_t listed = m_store->GetUserList()->UserCount();
    const qsizetype cards = Page()->Cards().size();
    LogLines();

    // The messages give the resolved path, which differs from m_root's when the temporary folder
    // is itself reached through a link.
    const QString user = QDir(UserDir()).canonicalPath();
    const QString exists = "Tip.The user exists,please change another name!";
    const auto folder = [&](const char* name) {
        return QStringLiteral("Tip.The folder %1 already exists and is kept as it is; please choose another name.")
            .arg(user + "/" + QString::fromLatin1(name));
    };
    const auto file = [&](const char* name) {
        return QStringLiteral("Tip.The file %1 stands where the user's folder would be made and is kept as it is; please choose another name.")
            .arg(user + "/" + QString::fromLatin1(name));
    };
    const QString plan = QFileInfo(m_root.filePath("outside/plan.txt")).canonicalFilePath();
    const QString linkToFile =
        QStringLiteral("Tip.The symbolic link %1 to the file %2 stands where the user's folder would be made and is kept as it is; please choose another name.")
            .arg(user + "/planlink", plan);
    // The target of a broken link cannot be resolved, as canonicalFilePath() is empty for a path
    // that does not exist. The message is expected to give it as the link was made.
    const QString brokenLink =
        QStringLiteral("Tip.The broken symbolic link %1 (to %2, which is not there) stands where the user's folder would be made and is kept as it is; please choose another name.")
            .arg(user + "/gone", m_root.filePath("outside/gone"));
    struct Case {
        QString typed, message;
    };
    // A name in the list or the administrator's own gets the short message; for the others the
    // message tells what stands in the way. Names match whatever their case, and the path is given
    // as it is on disk: legacy reports Legacy, and Notes reports notes. The link away leads to a
    // folder and counts as one, under the link's own path.
    const Case cases[] = {
        {"bob", exists},             // in the list
        {"opx", folder("opx")},      // an account outside the list
        {"boss", folder("boss")},    // another administrator's
        {"admin", exists},           // the administrator's own name
        {"OPX", folder("opx")},      // typed in another case: login would open opx
        {"legacy", folder("Legacy")},
        {"hollow", folder("hollow")},
        {"away", folder("away")},
        {"notes", file("notes")},
        {"Notes", file("notes")},
        {"planlink", linkToFile},
        {"gone", brokenLink},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        FillNew(c.typed, "new", "new");
        // With a password and a device that the existing accounts do not have, an overwritten
        // userinfo.xml or data.xml would differ from the snapshot.
        Tick("10.0.0.dec1", true);
        // Taken after the form is filled, right before the click, so the comparison covers what
        // pressing OK does and nothing else.
        const auto before = TreeBytes(m_root.path());
        m_prompts.ClearPrompts();
        Click("m_btnOk");
        ASSERT_EQ(m_prompts.Count(CScriptedPrompts::Kind::Message), 1);
        EXPECT_EQ(m_prompts.Last(CScriptedPrompts::Kind::Message).text, c.message);
        EXPECT_EQ(TreeBytes(m_root.path()), before);
        EXPECT_EQ(Page()->EditMode(), CPersonnelManagePage::EDIT_NEW);
        EXPECT_TRUE(Find<QWidget>("m_editWidget")->isVisibleTo(Page())) << "still adding, fields as typed";
        EXPECT_EQ(m_store->GetUserList()->UserCount(), listed);
        EXPECT_EQ(Page()->Cards().size(), cards);
        EXPECT_TRUE(LogLines().empty());
        Click("m_btnCancel");
    }
    {
        QFile notes(UserDir("notes"));
        ASSERT_TRUE(notes.open(QIODevice::ReadOnly));
        EXPECT_EQ(notes.readAll(), QByteArray("kept\n\x01\xff byte for byte"));
    }
    // The staged account still logs in with its old password and keeps its device.
    CUserInfoXml opx;
    ASSERT_EQ(opx.LoadFile(QFile::encodeName(UserDir("opx/userinfo.xml")).constData()), 0);
    EXPECT_EQ(DecryptText(QByteArray(opx.UserPassword)).value_or("?"), "old");
    EXPECT_EQ(Addresses(UserDir("opx/data.xml")), QStringList{"10.0.0.cam1"});

    // A new name adds, and only its folder and the administrator's list change.
    auto before = TreeBytes(m_root.path());
    m_prompts.ClearPrompts();
    FillNew("newop", "pw", "pw");
    Click("m_btnOk");
    EXPECT_EQ(m_prompts.Count(CScriptedPrompts::Kind::Message), 0);
    auto after = TreeBytes(m_root.path());
    EXPECT_EQ(after.count("User/newop/userinfo.xml"), 1u);
    EXPECT_EQ(after.count("User/newop/data.xml"), 1u);
    EXPECT_NE(after["User/admin/userlist.xml"], before["User/admin/userlist.xml"]);
    // The prefix takes out the new folder's own entry along with its files. With the
    // administrator's list removed from both maps as well, what remains must be equal entry by
    // entry.
    std::erase_if(after, [](const auto& entry) { return entry.first.startsWith("User/newop"); });
    after.erase("User/admin/userlist.xml");
    before.erase("User/admin/userlist.xml");
    EXPECT_EQ(after, before);
    EXPECT_NE(CardOf("newop"), nullptr);
    EXPECT_EQ(LogLines(), std::vector<std::string>{"User.Add usernewop"});
}

TEST_F(PersonnelPageTest, DeleteRemovesOnlyTheOperatorsFolderAndNeverFollowsLinks)
{
    // Outside User: a folder with a read-only file that links inside bob's folder point at.
    ASSERT_TRUE(QDir(m_root.path()).mkpath("outside/deep"));
    const QString precious = m_root.filePath("outside/precious.txt");
    {
        QFile f(precious);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("keep me");
    }
    // Made read-only so that a removal which loosens permissions through a link is noticed too,
    // even if it deletes nothing; the permission is checked at the end.
    ASSERT_TRUE(QFile::setPermissions(precious, QFileDevice::ReadOwner));
    WriteOperator("bob", 1);
    ASSERT_TRUE(QDir(UserDir("bob")).mkpath("maps/sub"));
    // Three places a removal can meet a link: directly in the folder, one level down, and under a
    // name starting with a dot, which a listing leaves out unless it asks for hidden entries.
    ASSERT_TRUE(QFile::link(precious, UserDir("bob/file-link")));
    ASSERT_TRUE(QFile::link(m_root.filePath("outside"), UserDir("bob/maps/dir-link")));
    ASSERT_TRUE(QFile::link(m_root.filePath("outside/deep"), UserDir("bob/.hidden-link")));
    // eve's folder is itself a link out of User: it is never entered.
    WriteOperator("eve", 1);
    // Moves the real folder out of User and puts a link in its place. The list still names eve and
    // her account file can be read through the link, so she has a card that can be chosen for
    // deletion.
    ASSERT_TRUE(QDir().rename(UserDir("eve"), m_root.filePath("outside/evehome")));
    ASSERT_TRUE(QFile::link(m_root.filePath("outside/evehome"), UserDir("eve")));

    ASSERT_NE(CardOf("bob"), nullptr);
    ClickHeader(CardOf("bob"));
    // The question is asked while the click is handled, so the answer has to be queued before it.
    m_prompts.AnswerMessage(QMessageBox::Cancel);
    Click("m_btnDelete");
    EXPECT_TRUE(QFileInfo(UserDir("bob")).isDir());
    EXPECT_NE(CardOf("bob"), nullptr);

    m_prompts.AnswerMessage(QMessageBox::Ok);
    Click("m_btnDelete");
    EXPECT_FALSE(QFileInfo::exists(UserDir("bob")));
    EXPECT_FALSE(m_store->GetUserList()->IsUserExist("bob"));
    EXPECT_EQ(Page()->ActiveCard(), nullptr);
    EXPECT_EQ(LogLines(), std::vector<std::string>{"User.Del userbob"});

    CUserInfoWidget* eve = CardOf("eve");
    ASSERT_NE(eve, nullptr);
    ClickHeader(eve);
    m_prompts.ClearPrompts();
    m_prompts.AnswerMessage(QMessageBox::Ok);
    Click("m_btnDelete");
    EXPECT_EQ(m_prompts.Last(CScriptedPrompts::Kind::Message).text, "Tip.Delete user failed!");
    // Refused as a whole: neither the link nor the folder behind it is touched.
    EXPECT_TRUE(QFileInfo(UserDir("eve")).isSymLink());

    EXPECT_TRUE(QFileInfo(m_root.filePath("outside/deep")).isDir());
    EXPECT_TRUE(QFileInfo(m_root.filePath("outside/evehome/userinfo.xml")).isFile());
    QFile f(precious);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "keep me");
    // No write permission was added on the way. It is given back on the next line because some
    // systems do not remove a read-only file when the test's folder is cleared away.
    EXPECT_EQ(QFile::permissions(precious) & QFileDevice::WriteOwner, 0);
    QFile::setPermissions(precious, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

TEST_F(PersonnelPageTest, SystemManagerIsLockedAndCannotBeDeleted)
{
    // Type 1 is the system manager. The rights and the device tree are locked for it, but the
    // password can still be changed, and the mask 0x0F must come through that save unchanged.
    WriteOperator("boss", 0x0F, 1);
    ClickHeader(CardOf("boss"));
    Click("m_btnEdit");
    EXPECT_FALSE(Page()->DeviceTree()->isEnabled());
    EXPECT_FALSE(Find<QToolButton>("m_btnMonitor")->isEnabled());
    Type("m_edPassword", "np");
    Type("m_edPasswordCheck", "np");
    Click("m_btnOk");
    CUserInfoXml saved;
    ASSERT_EQ(saved.LoadFile(QFile::encodeName(UserDir("boss/userinfo.xml")).constData()), 0);
    EXPECT_EQ(saved.UserPower, 0x0F);
    // Saving this account also updates the login entry in Config.ini, which must hold the same
    // encrypted text as the account file.
    EXPECT_EQ(QSettings(UserDir("Config.ini"), QSettings::IniFormat).value("Login/PW").toString(),
              QString::fromLatin1(saved.UserPassword));
    Click("m_btnDelete");
    EXPECT_EQ(m_prompts.Last(CScriptedPrompts::Kind::Message).text, "Tip.Administrator can't be deleted!");
    EXPECT_TRUE(QFileInfo(UserDir("boss")).isDir());
}

TEST_F(PersonnelPageTest, NonAdministratorCannotAddModifyOrDelete)
{
    WriteOperator("bob", 1);
    // Done after WriteOperator(), which can save the list only as the administrator, and before
    // the first Page(), so the page is built for bob.
    ASSERT_TRUE(m_store->SetOperator("bob", m_root.filePath("User")));
    EXPECT_TRUE(Page()->Cards().isEmpty());

    Click("m_btnAdd");
    EXPECT_EQ(m_prompts.Last(CScriptedPrompts::Kind::Message).text, "Tip.Only the administrator can manage users!");
    EXPECT_EQ(Page()->EditMode(), CPersonnelManagePage::EDIT_NONE);
    EXPECT_FALSE(Find<QWidget>("m_editWidget")->isVisibleTo(Page()));
    // Slots reached some other way refuse as well, and so do the store and the card.
    const int asked = m_prompts.Count(CScriptedPrompts::Kind::Message);
    // The slots are called directly, past any state of the buttons. Each must refuse with one
    // message of its own, hence three more than before.
    Page()->slot_OnBtnOK();
    Page()->slot_OnBtdDel();
    Page()->slot_OnBtnEdit();
    EXPECT_EQ(m_prompts.Count(CScriptedPrompts::Kind::Message), asked + 3);
    EXPECT_EQ(m_store->DeleteUser(1), -1);
    EXPECT_EQ(m_store->SaveUserList(), -1);
    EXPECT_TRUE(m_store->GetUserList()->IsUserExist("bob"));
    // A card made without a page shows that saving checks the operator itself and does not rely on
    // the page having done so.
    CUserInfoWidget card(false, nullptr);
    CUserInfoXml info;
    CopyFixedText(info.UserName, "mallory");
    card.SetUserInfo(info);
    EXPECT_FALSE(card.SaveUserInfo());
    EXPECT_FALSE(card.SaveDevices(true));
    EXPECT_FALSE(QFileInfo::exists(UserDir("mallory")));
    EXPECT_TRUE(QFileInfo(UserDir("bob/userinfo.xml")).isFile());
    EXPECT_TRUE(LogLines().empty());
}

TEST_F(PersonnelPageTest, EntryWithoutAccountFileIsKeptWithAWarningAndCanBeRemoved)
{
    WriteOperator("bob", 1);
    WriteOperator("ghost", 1);
    // Only the account file goes; the folder and the entry in the list stay, which is the state
    // the page has to cope with.
    ASSERT_TRUE(QFile::remove(UserDir("ghost/userinfo.xml")));
    // Read before the page exists, since building the page is what meets the incomplete entry and
    // could rewrite the list.
    const QByteArray before = [&] {
        QFile f(UserDir("admin/userlist.xml"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    ASSERT_EQ(Page()->Cards().size(), 2);
    EXPECT_EQ(m_prompts.Last(CScriptedPrompts::Kind::Message).text, "Tip.These users have no account file:ghost");
    EXPECT_TRUE(m_store->GetUserList()->IsUserExist("ghost"));
    {
        QFile f(UserDir("admin/userlist.xml"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), before) << "kept as it was until the administrator acts";
    }

    // The entry shows as a card of its own, which cannot be modified (there is no account to
    // edit) but can be deleted.
    CUserInfoWidget* ghost = CardOf("ghost");
    ASSERT_NE(ghost, nullptr);
    EXPECT_EQ(ghost->TypeText(), "User.No account file");
    ClickHeader(ghost);
    ASSERT_EQ(Page()->ActiveCard(), ghost);
    m_prompts.ClearPrompts();
    Click("m_btnEdit");
    EXPECT_EQ(m_prompts.Last(CScriptedPrompts::Kind::Message).text, "Tip.These users have no account file:ghost");
    EXPECT_FALSE(QFileInfo::exists(UserDir("ghost/userinfo.xml")));
    m_prompts.AnswerMessage(QMessageBox::Ok);
    Click("m_btnDelete");
    EXPECT_EQ(CardOf("ghost"), nullptr);
    EXPECT_FALSE(m_store->GetUserList()->IsUserExist("ghost"));
    // The rest of the folder goes with the entry. If it stayed, adding the same name again below
    // would be refused because of it.
    EXPECT_FALSE(QFileInfo::exists(UserDir("ghost")));
    CUserListXml saved;
    ASSERT_EQ(saved.LoadFile(QFile::encodeName(UserDir("admin/userlist.xml")).constData()), 0);
    EXPECT_FALSE(saved.IsUserExist("ghost"));
    EXPECT_TRUE(saved.IsUserExist("bob"));

    // The name is free again.
    LogLines();
    // Earlier log lines were dropped just above, so the line expected at the end comes from this
    // add alone.
    FillNew("ghost", "pw", "pw");
    Click("m_btnOk");
    ASSERT_NE(CardOf("ghost"), nullptr);
    EXPECT_TRUE(QFileInfo(UserDir("ghost/userinfo.xml")).isFile());
    EXPECT_EQ(LogLines(), std::vector<std::string>{"User.Add userghost"});
}

TEST_F(PersonnelPageTest, ADeleteWhoseListCannotBeWrittenRemovesNothing)
{
    WriteOperator("bob", 1);
    ClickHeader(CardOf("bob"));
    // A folder where the list file belongs: it cannot be written.
    ASSERT_TRUE(QFile::remove(UserDir("admin/userlist.xml")));
    ASSERT_TRUE(QDir().mkpath(UserDir("admin/userlist.xml")));
    LogLines();
    m_prompts.AnswerMessage(QMessageBox::Ok);
    Click("m_btnDelete");
    EXPECT_EQ(m_prompts.Last(CScriptedPrompts::Kind::Message).text, "Tip.Delete user failed!");
    // For bob to be complete again, the entry has to return to the list in memory, and his folder
    // must not be touched before the list is written.
    EXPECT_TRUE(m_store->GetUserList()->IsUserExist("bob"));
    EXPECT_TRUE(QFileInfo(UserDir("bob/userinfo.xml")).isFile());
    EXPECT_NE(CardOf("bob"), nullptr);
    EXPECT_TRUE(LogLines().empty());
}

TEST_F(PersonnelPageTest, PictureCancelKeepsTheOldOneAndAChosenOneIsStored)
{
    const QString png = m_root.filePath("face.png");
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(png));
    FillNew("pic", "pw", "pw");
    m_prompts.AnswerOpenFileName(png);
    Click("m_btnEdit_2");
    EXPECT_EQ(Page()->PicturePath(), png);
    Click("m_btnEdit_2");  // cancelled: no answer queued
    EXPECT_EQ(Page()->PicturePath(), png);
    // Nothing exists at this path, so no picture can be loaded from it; the choice is ignored and
    // the earlier one stays.
    m_prompts.AnswerOpenFileName(m_root.filePath("not-a-picture.png"));
    Click("m_btnEdit_2");
    EXPECT_EQ(Page()->PicturePath(), png);
    Click("m_btnOk");
    CUserInfoXml saved;
    ASSERT_EQ(saved.LoadFile(QFile::encodeName(UserDir("pic/userinfo.xml")).constData()), 0);
    // The account stores the path of the picture, and the card shows the image found there.
    EXPECT_EQ(QString::fromUtf8(saved.PicturePath), png);
    EXPECT_FALSE(Page()->Cards().front()->Picture().isNull());
}

TEST_F(PersonnelPageTest, WriteFailureIsReportedAndNotLoggedAsDone)
{
    // A folder where the administrator's list file goes: the account is written, the list
    // cannot be. (A file where carl's folder would go is refused before anything is written.)
    ASSERT_TRUE(QDir().mkpath(UserDir("admin/userlist.xml")));
    FillNew("carl", "pw", "pw");
    Click("m_btnOk");
    EXPECT_EQ(m_prompts.Last(CScriptedPrompts::Kind::Message).text, "Tip.Save user failed!");
    // Unlike a failed modify, a failed add is undone: the entry leaves the list and the folder
    // written for it is removed. The form stays open, so what was typed can be tried again.
    EXPECT_FALSE(m_store->GetUserList()->IsUserExist("carl"));
    EXPECT_FALSE(QFileInfo::exists(UserDir("carl"))) << "a folder that would log carl in unlisted";
    EXPECT_TRUE(Page()->Cards().isEmpty());
    EXPECT_TRUE(Find<QWidget>("m_editWidget")->isVisibleTo(Page()));
    EXPECT_TRUE(LogLines().empty());
}

TEST_F(PersonnelPageTest, OperatorDeviceModelFollowsDevicesById)
{
    CUserDeviceModel* model = CUserDeviceModel::Instance();
    // Two top rows, the group of cameras with cam1 and cam2 and the group of decoders with dec1.
    ASSERT_EQ(model->rowCount(), 2);
    EXPECT_EQ(model->FindDevice("10.0.0.dec1", 0)->text(), "dec1");
    EXPECT_EQ(model->FindDevice("10.0.0.dec1", 1), nullptr);
    EXPECT_EQ(model->FindDevice("10.0.0.cam1", 3), nullptr);
    // FirstDevice() and NextDevice() share a position kept in the model. Null marks the end of the
    // group, and FirstDevice() starts over.
    EXPECT_EQ(model->FirstDevice(0)->text(), "cam1");
    EXPECT_EQ(model->NextDevice(0)->text(), "cam2");
    EXPECT_EQ(model->NextDevice(0), nullptr);

    // The address field holds 63 characters and the terminating zero, so the 70 given here are
    // cut. The device is then found under the first 63 and not under the full text.
    const std::string longAddress(70, 'a');
    DEVICE_INFO longOne = Device("far", 1, 1, 0, longAddress);
    const int farId = m_store->AddDevice(&longOne);
    // Adding to the store alone does not change the model; the signal does, and the model fetches
    // the device by its id.
    emit CDeviceEvents::Instance()->sig_AddDevice(farId);
    EXPECT_EQ(model->FindDevice(longAddress.c_str(), 0), nullptr);
    EXPECT_EQ(model->FindDevice(longAddress.substr(0, 63).c_str(), 0)->text(), "far");

    // A renamed device keeps its row and its old address; the id decides.
    m_store->ModifyDevice(m_cam2, [](DEVICE_INFO& d) {
        CopyFixedText(d.DevName, "yard");
        CopyFixedText(d.Adress, "10.9.9.9");
    });
    emit CDeviceEvents::Instance()->sig_UpdateDevice(m_cam2);
    EXPECT_EQ(model->FindDevice("10.0.0.cam2", 0)->text(), "yard");

    model->FindDevice("10.0.0.cam1", 0)->setCheckState(Qt::Checked);
    model->UncheckAll();
    EXPECT_EQ(model->FindDevice("10.0.0.cam1", 0)->checkState(), Qt::Unchecked);

    // Deleting the only decoder takes its group; the next one brings it back at the end.
    emit CDeviceEvents::Instance()->sig_DelDevice(m_dec1, 3);
    EXPECT_EQ(model->DecoderGroup(), nullptr);
    EXPECT_EQ(model->rowCount(), 1);
    const int dec2 = Store("dec2", 3, 0);
    emit CDeviceEvents::Instance()->sig_AddDevice(dec2);
    ASSERT_EQ(model->rowCount(), 2);
    EXPECT_EQ(model->item(1), model->DecoderGroup());
    // A delete announced with the wrong type still finds the row by id.
    emit CDeviceEvents::Instance()->sig_DelDevice(dec2, 1);
    EXPECT_EQ(model->DecoderGroup(), nullptr);
}

TEST_F(PersonnelPageTest, NewOperatorLogsInAndGetsOnlyTheDevicesAndRightsGiven)
{
    FillNew("bob", "pw", "pw");
    QTest::mouseClick(Find<QToolButton>("m_btnPlayback"), Qt::LeftButton);
    Tick("10.0.0.cam2", true);
    Click("m_btnOk");
    // The page is let go before the model it shows, and the model before the store. This stands
    // for closing the program, so what bob gets below can come only from the files.
    m_page.reset();
    CUserDeviceModel::Release();
    CDataManager::Release();

    // The login as it checks the typed name and password against the account file.
    m_store = CDataManager::Instance();
    m_store->SetProgramDir(m_root.filePath("bin"));
    // The typed case does not matter: BOB opens the folder bob. The operator has to be set first,
    // as the account and the devices are then loaded from that operator's folder.
    ASSERT_TRUE(m_store->SetOperator("BOB", m_root.filePath("User")));
    m_store->LoadUserInfo();
    EXPECT_EQ(DecryptText(QByteArray(m_store->GetUserInfo()->UserPassword)).value_or("?"), "pw");
    m_store->LoadDevices();
    EXPECT_FALSE(m_store->IsAdmin());
    EXPECT_TRUE(m_store->HasRight(RIGHT_PLAYBACK));
    // Every bit of the mask except 1, which is playback.
    for (int bit : {0, 2, 3, 4, 5, 6, 7})
        EXPECT_FALSE(m_store->HasRight(bit)) << bit;
    const auto devices = m_store->GetDevices();
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_STREQ(devices.front()->DevName, "cam2");
    CUserDeviceModel* model = CUserDeviceModel::Instance();
    // The new model is filled from bob's store: cam2 makes the one group, and without a decoder
    // there is no second.
    EXPECT_EQ(model->rowCount(), 1);
    EXPECT_EQ(model->FindDevice("10.0.0.cam1", 0), nullptr);
    EXPECT_NE(model->FindDevice("10.0.0.cam2", 0), nullptr);
    // bob sees no operator cards and cannot add one.
    EXPECT_TRUE(Page()->Cards().isEmpty());
}

}  // namespace
