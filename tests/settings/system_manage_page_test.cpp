/*
 * Drives the system settings page through its own widgets and checks what lands in the
 * program-wide ini file, the operator's ini file, the store's copies and the autostart entry. A
 * test writes both files, lets the store read them, then builds and shows the page. It edits
 * fields, clicks OK and compares the results. Scripted prompts stand in for the dialogs and keep a
 * record of them, so a test can count the questions asked. Answers have to be queued before the
 * click that raises the prompt, as the click returns only after the page has handled it.
 */
#include "SettingsFixture.h"

#include "settings/system/CAutoStartEntry.h"
#include "settings/system/CSystemManagePage.h"
#include "shell/widgets/CEladticTitle.h"
#include "shell/widgets/CScriptedPrompts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QRadioButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QTimeEdit>
#include <QToolButton>

#include <memory>

namespace {

using Kind = CScriptedPrompts::Kind;

// Holds the page and the prompts for one test. The page doesn't exist until Open() has run, so
// signal spies and widget access come after that call.
class SystemPageTest : public SettingsFixture {
protected:
    void SetUp() override
    {
        SettingsFixture::SetUp();
        // A fatal assertion in the base SetUp only leaves that function, so the failure has to be
        // checked here before going on.
        if (HasFailure())
            return;
        m_prompts = std::make_unique<CScriptedPrompts>();
    }
    void TearDown() override
    {
        // Taken down in reverse order of creation: the page goes while the prompts and the base
        // fixture's store are still there.
        m_page.reset();
        m_prompts.reset();
        SettingsFixture::TearDown();
    }
    // Both Config.ini files, then the store reads them and the page shows them.
    void Open(const QByteArray& programIni, const QByteArray& operatorIni)
    {
        // The order matters: files first, then the store, then the page. Operator text with its
        // own [Storage] section is written unchanged, so such a test has to give TimePackInterval
        // itself if it wants one stored.
        WriteText("User/Config.ini", programIni);
        // A timed file length as stored by an earlier OK.
        WriteText("User/tester/Config.ini", operatorIni.contains("[Storage]") ? operatorIni
                                                                               : "[Storage]\nTimePackInterval=15\n" + operatorIni);
        // A failure here leaves Open() but not the calling test, and m_page then stays null.
        ASSERT_TRUE(m_store->ReadConfig());
        m_page = std::make_unique<CSystemManagePage>();
        m_page->resize(900, 700);
        m_page->show();
    }
    QVariant OperatorValue(const char* key) const
    {
        // A missing key gives an invalid QVariant, which converts to 0, false or an empty string.
        // Tests that mean "not stored" therefore ask isValid().
        return QSettings(m_root.filePath("User/tester/Config.ini"), QSettings::IniFormat).value(key);
    }
    QVariant ProgramValue(const char* key) const
    {
        return QSettings(m_root.filePath("User/Config.ini"), QSettings::IniFormat).value(key);
    }
    // Counts over the whole test, since the record isn't cleared between clicks: a second question
    // brings the result to 2, not back to 1.
    int Messages(const QString& part) const
    {
        int n = 0;
        for (const auto& p : m_prompts->Prompts())
            n += p.kind == Kind::Message && p.text.contains(part);
        return n;
    }
    // Joins the texts of all prompts, whatever their kind, so that a failed count also shows what
    // was asked.
    QString Dump() const
    {
        QStringList texts;
        for (const auto& p : m_prompts->Prompts())
            texts << p.text;
        return texts.join(QLatin1String(" | "));
    }
    void ClickOk() { QTest::mouseClick(m_page->OkButton(), Qt::LeftButton); }
    // Types a number over the box's text, as a person does before clicking OK.
    static void Type(QSpinBox* box, const char* text)
    {
        box->setFocus();
        // Without the selection the typed digits would join the old number instead of replacing
        // it.
        box->selectAll();
        QTest::keyClicks(box, QString::fromLatin1(text));
    }
    // A check box or radio button takes clicks on its box and text, at its left end.
    static void Tick(QAbstractButton* button)
    {
        // With no position given, QTest clicks the widget's centre. In a stretched button that
        // point can lie beyond the text, where the click has no effect.
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
    }

    std::unique_ptr<CScriptedPrompts> m_prompts;
    std::unique_ptr<CSystemManagePage> m_page;
};

// Several inputs are out of range on purpose, to show where values are corrected: some already
// when shown, and all of those by the time OK has stored them.
TEST_F(SystemPageTest, SettingsRoundTripThroughBothConfigFiles)
{
    Open("[Basic]\nLanguage=English\n[Login]\nAutoLogin=true\n",
         "[Basic]\nStartRecordPlan=true\nRecoverPreview=false\n"
         "[Alarm]\nSound=true\nSoundFile=/snd/a.wav\nPopDialog=true\nPopEmap=false\nWindowsCount=9\nAcceptAll=true\n"
         "[Time]\nisCheck=261\nCheckTime=07:30:00\n"
         "[Storage]\nPicturePath=/pics\nHandleRecordPath=/hand\nRemoteRecordPath=/remote\nBackupRecordPath=/back\n"
         "MiniLimitSpace=2048\nHandlePackInterval=0\nisCover=true\nTimePackInterval=30\nisTimeCover=true\n"
         "[Others]\nAlarmLogSaveTime=5\nSystemLogSaveTime=400\n");

    // Shown as stored, brought into the spin boxes' ranges.
    EXPECT_EQ(m_page->LanguageCombo()->currentText(), "English");
    EXPECT_TRUE(m_page->AutoLoginBox()->isChecked());
    EXPECT_TRUE(m_page->RecordPlanBox()->isChecked());
    EXPECT_TRUE(m_page->AlarmDialogBox()->isChecked());
    EXPECT_TRUE(m_page->AcceptAllBox()->isChecked());
    EXPECT_TRUE(m_page->CheckTimeBox()->isChecked());  // 261 = bits 0, 2, 8
    EXPECT_EQ(m_page->CheckTimeEdit()->time(), QTime(7, 30));
    // A day's bit is one above its button's index: 261 & 4 is set for index 1, while 261 & 2 is
    // clear for index 0.
    EXPECT_TRUE(m_page->DayButton(1)->isChecked());   // Tuesday, bit 2
    EXPECT_FALSE(m_page->DayButton(0)->isChecked());
    EXPECT_EQ(m_page->PicturePathEdit()->text(), "/pics");
    EXPECT_EQ(m_page->BackupRecordPathEdit()->text(), "/back");
    // Stored in MB, shown in GB: 2048 / 1024 = 2. The disk has to offer at least that much,
    // because the box's maximum follows the disk's size.
    EXPECT_EQ(m_page->MiniLimitSpin()->value(), 2);
    // Below the least value, so 0 is shown as 5. Likewise 5 becomes 10 and 400 becomes 365 in the
    // two log boxes below.
    EXPECT_EQ(m_page->HandlePackSpin()->value(), 5);
    EXPECT_EQ(m_page->AlarmLogSpin()->value(), 10);
    EXPECT_EQ(m_page->SysLogSpin()->value(), 365);
    EXPECT_TRUE(m_page->JpegRadio()->isChecked());

    // Edits as a person makes them; the time check off keeps the days' states.
    Tick(m_page->CheckTimeBox());
    EXPECT_FALSE(m_page->DayButton(1)->isEnabled());
    Tick(m_page->RecoverPreviewBox());
    Tick(m_page->EmapBox());
    Tick(m_page->BmpRadio());
    m_page->AlarmLogSpin()->setValue(30);
    ClickOk();

    EXPECT_EQ(ProgramValue("Basic/Language").toString(), "English");
    EXPECT_TRUE(ProgramValue("Login/AutoLogin").toBool());
    EXPECT_FALSE(ProgramValue("Login/AutoStart").toBool());
    EXPECT_FALSE(OperatorValue("Basic/Language").isValid());  // program-wide keys stay there
    EXPECT_TRUE(OperatorValue("Basic/StartRecordPlan").toBool());
    EXPECT_TRUE(OperatorValue("Basic/RecoverPreview").toBool());
    EXPECT_TRUE(OperatorValue("Alarm/PopEmap").toBool());
    EXPECT_TRUE(OperatorValue("Alarm/Sound").toBool());  // hidden fields go back as loaded
    EXPECT_EQ(OperatorValue("Alarm/SoundFile").toString(), "/snd/a.wav");
    EXPECT_EQ(OperatorValue("Alarm/WindowsCount").toInt(), 4);
    // Only bit 0, the check's on/off state, is cleared: 261 - 1 = 260. Bits 2 and 8 survive
    // although the day buttons were disabled when OK was clicked.
    EXPECT_EQ(OperatorValue("Time/isCheck").toUInt(), 260u);
    EXPECT_EQ(OperatorValue("Time/CheckTime").toString(), "07:30:00");
    EXPECT_EQ(OperatorValue("Storage/HandleRecordPath").toString(), "/hand");
    EXPECT_EQ(OperatorValue("Storage/MiniLimitSpace").toInt(), 2048);
    // The corrected value is stored, not the 0 that was read. This counts as no reason for a
    // restart question, as the last check of this test shows.
    EXPECT_EQ(OperatorValue("Storage/HandlePackInterval").toInt(), 5);
    EXPECT_TRUE(OperatorValue("Storage/isCover").toBool());
    EXPECT_EQ(OperatorValue("Others/AlarmLogSaveTime").toInt(), 30);
    EXPECT_EQ(OperatorValue("Others/SystemLogSaveTime").toInt(), 365);
    // The Bmp radio button is stored as format 1. Neither input file named a format, so the Jpeg
    // selection seen earlier was the default.
    EXPECT_EQ(m_store->GetCaptureFormat(), 1);
    // The store's copy is the new one, for every thread.
    EXPECT_EQ(m_store->GetSysConfig().AlarmLogSaveTime, 30);
    STORAGE_CONFIG storage;
    m_store->GetStorageConfig(&storage);
    EXPECT_EQ(storage.HandlePackInterval, 5);
    EXPECT_EQ(m_prompts->Count(Kind::Message), 0) << qPrintable(Dump());  // nothing of the backup program changed
}

// 1500 MB is shown as 1 GB. Writing the box back as 1 x 1024 would turn 1500 into 1024, so the
// stored figure has to stay unless the box was changed. The second OK checks that the first one
// didn't upset that comparison.
TEST_F(SystemPageTest, LimitKeepsItsUnitUnlessTheOperatorChangesIt)
{
    Open("", "[Storage]\nMiniLimitSpace=1500\nTimePackInterval=15\n");
    QSignalSpy backup(m_page.get(), &CSystemManagePage::sig_sendBackProgressInfo);
    EXPECT_EQ(m_page->MiniLimitSpin()->value(), 1);
    ClickOk();
    ClickOk();
    EXPECT_EQ(OperatorValue("Storage/MiniLimitSpace").toInt(), 1500);
    EXPECT_EQ(m_prompts->Count(Kind::Message), 0) << qPrintable(Dump());

    // An empty setting reads as 1 MB: still no rewrite and no question.
    WriteText("User/tester/Config.ini", "[Storage]\nTimePackInterval=15\n");
    m_store->ReadConfig();
    // The page loads its fields when it is shown, so the store has to reread the file before this
    // hide and show.
    m_page->hide();
    m_page->show();
    ClickOk();
    EXPECT_EQ(OperatorValue("Storage/MiniLimitSpace").toInt(), 1);
    EXPECT_EQ(m_prompts->Count(Kind::Message), 0) << qPrintable(Dump());

    // A change is a change: GB x 1024, and the backup program is offered its restart.
    m_page->MiniLimitSpin()->setMaximum(10);
    m_page->MiniLimitSpin()->setValue(3);
    m_prompts->AnswerMessage(QMessageBox::Ok);
    ClickOk();
    EXPECT_EQ(OperatorValue("Storage/MiniLimitSpace").toInt(), 3072);
    EXPECT_EQ(Messages("restart the backup progress"), 1);
    ASSERT_EQ(backup.count(), 1);
    EXPECT_EQ(backup.at(0).at(0).toInt(), 4);
    // Cancel: stored all the same, no restart.
    m_page->TimeCoverBox()->click();
    ClickOk();
    EXPECT_EQ(Messages("restart the backup progress"), 2);
    EXPECT_EQ(backup.count(), 1);
    EXPECT_TRUE(OperatorValue("Storage/isTimeCover").toBool());
}

// Tells the two file lengths apart: HandlePackInterval belongs to manual recordings,
// TimePackInterval to the backup program. The least value shown for a missing TimePackInterval
// must not pass for an edit when OK stores it.
TEST_F(SystemPageTest, ManualRecordingChangesDoNotAskToRestartTheBackupProgram)
{
    // A new operator's settings: no timed file length stored yet (its box shows the least, 5).
    Open("", "[Storage]\nMiniLimitSpace=1\n");
    QSignalSpy backup(m_page.get(), &CSystemManagePage::sig_sendBackProgressInfo);
    ASSERT_EQ(m_page->TimePackSpin()->value(), 5);
    // The operator changes the manual recordings' folder and file length only.
    m_page->HandleRecordPathEdit()->setText(m_root.filePath("manual"));
    m_page->HandlePackSpin()->setValue(30);
    ClickOk();
    EXPECT_EQ(Messages("restart the backup progress"), 0) << qPrintable(Dump());
    EXPECT_EQ(backup.count(), 0);
    EXPECT_EQ(OperatorValue("Storage/HandleRecordPath").toString(), m_root.filePath("manual"));
    EXPECT_EQ(OperatorValue("Storage/HandlePackInterval").toInt(), 30);
    EXPECT_EQ(OperatorValue("Storage/TimePackInterval").toInt(), 5) << "stored as shown";

    // Changing the timed file length is a change of the backup program's.
    m_page->TimePackSpin()->setValue(20);
    m_prompts->AnswerMessage(QMessageBox::Cancel);
    ClickOk();
    EXPECT_EQ(Messages("restart the backup progress"), 1);
    EXPECT_EQ(OperatorValue("Storage/TimePackInterval").toInt(), 20);
}

TEST_F(SystemPageTest, LanguageChangeOffersTheRestartOnce)
{
    Open("[Basic]\nLanguage=English\n", "");
    QSignalSpy restart(m_page.get(), &CSystemManagePage::sig_RestartApplication);
    QComboBox* combo = m_page->LanguageCombo();
    ASSERT_EQ(combo->count(), 2);
    const int english = combo->currentIndex();
    // With exactly two entries, 1 - index gives the other one: 0 becomes 1 and 1 becomes 0.
    const int other = 1 - english;

    // Changing the language and back again leaves no difference at OK, so the question depends on
    // the final selection and not on each change signal.
    combo->setCurrentIndex(other);
    combo->setCurrentIndex(english);
    ClickOk();
    EXPECT_EQ(m_prompts->Count(Kind::Message), 0) << qPrintable(Dump());

    combo->setCurrentIndex(other);
    ClickOk();  // Cancel by default
    EXPECT_EQ(Messages("restart application"), 1);
    EXPECT_EQ(restart.count(), 0);
    // Declining the restart doesn't undo the choice. The saved language becomes the new basis for
    // comparison, which is why the next OK asks nothing.
    EXPECT_EQ(ProgramValue("Basic/Language").toString(), "Deutsch");
    ClickOk();
    EXPECT_EQ(Messages("restart application"), 1);

    combo->setCurrentIndex(english);
    m_prompts->AnswerMessage(QMessageBox::Ok);
    ClickOk();
    EXPECT_EQ(restart.count(), 1);
    QTest::mouseClick(m_page->RestartButton(), Qt::LeftButton);
    EXPECT_EQ(restart.count(), 2);
}

// The stored name isn't in the list, so OK replaces it with the language shown. No restart is
// offered, although the text in the file changes, because the selection itself didn't.
TEST_F(SystemPageTest, UnknownStoredLanguageKeepsTheSelection)
{
    Open("[Basic]\nLanguage=Klingon\n", "");
    const QString shown = m_page->LanguageCombo()->currentText();
    ClickOk();
    EXPECT_EQ(ProgramValue("Basic/Language").toString(), shown);
    EXPECT_EQ(m_prompts->Count(Kind::Message), 0) << qPrintable(Dump());
}

TEST_F(SystemPageTest, AutostartEntryAppearsAndDisappears)
{
    Open("", "");
    const QString entry = m_root.filePath("home/.config/autostart/OrvaneClient.desktop");
    EXPECT_EQ(CAutoStartEntry::EntryPath(), entry);
    Tick(m_page->AutoStartBox());
    ClickOk();
    ASSERT_TRUE(QFileInfo::exists(entry));
    const QByteArray text = ReadText("home/.config/autostart/OrvaneClient.desktop");
    EXPECT_TRUE(text.startsWith("[Desktop Entry]\n"));
    EXPECT_TRUE(text.contains("Exec=" + CAutoStartEntry::QuoteExecArgument(QCoreApplication::applicationFilePath()).toUtf8() + "\n"));
    EXPECT_TRUE(ProgramValue("Login/AutoStart").toBool());

    // The second tick clears the box, and OK then removes the entry.
    Tick(m_page->AutoStartBox());
    ClickOk();
    EXPECT_FALSE(QFileInfo::exists(entry));
    ClickOk();  // removing an absent entry is no failure
    EXPECT_EQ(m_prompts->Count(Kind::Message), 0) << qPrintable(Dump());

    // Without HOME's configuration folder set, ~/.config is the base.
    qunsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(CAutoStartEntry::EntryPath(), entry);
}

TEST_F(SystemPageTest, AutostartFailureIsReported)
{
    Open("", "");
    // A plain file in the folder's place blocks the entry even for a user whom permission bits
    // wouldn't stop.
    WriteText("home/.config/autostart", "a file where the folder belongs");
    Tick(m_page->AutoStartBox());
    ClickOk();
    EXPECT_EQ(Messages("start with the OS could not be changed"), 1);
    EXPECT_TRUE(ProgramValue("Login/AutoStart").toBool());  // the wish is kept for the next OK
}

// One file can be saved and the other can't, so each has to be judged by itself: AutoLogin goes
// through, while both storage edits are refused.
TEST_F(SystemPageTest, ConfigWriteFailureIsReported)
{
    Open("[Login]\nAutoLogin=false\n",
         "[Storage]\nHandlePackInterval=20\nTimePackInterval=15\n[Others]\nAlarmLogSaveTime=30\n");
    QSignalSpy backup(m_page.get(), &CSystemManagePage::sig_sendBackProgressInfo);
    // The operator's file cannot be written (a folder in its place); the program's can.
    QFile::remove(m_root.filePath("User/tester/Config.ini"));
    ASSERT_TRUE(QDir(m_root.path()).mkpath("User/tester/Config.ini"));
    Type(m_page->HandlePackSpin(), "45");
    // This edit would normally raise the restart question. The failed save has to suppress it.
    Type(m_page->TimePackSpin(), "20");
    Tick(m_page->AutoLoginBox());
    ClickOk();
    EXPECT_EQ(Messages("settings could not be saved"), 1);
    EXPECT_EQ(Messages("restart the backup progress"), 0) << "nothing of the backup program's was stored";
    EXPECT_EQ(backup.count(), 0);

    // Reopened, the page shows what the files hold, and that is what the program goes by.
    m_page->hide();
    m_page->show();
    // The operator's file is gone from disk by now, so 20 and 15 can only come from settings kept
    // in memory.
    EXPECT_EQ(m_page->HandlePackSpin()->value(), 20);
    EXPECT_EQ(m_page->TimePackSpin()->value(), 15);
    EXPECT_TRUE(m_page->AutoLoginBox()->isChecked());
    STORAGE_CONFIG storage;
    m_store->GetStorageConfig(&storage);
    EXPECT_EQ(storage.HandlePackInterval, 20);
    EXPECT_EQ(storage.TimePackInterval, 15);
    EXPECT_TRUE(m_store->GetSysConfig().AutoLogin);
    EXPECT_TRUE(ProgramValue("Login/AutoLogin").toBool());
    // Nor does any later reader of the operator's file in this program find the refused values.
    EXPECT_FALSE(OperatorValue("Storage/HandlePackInterval").isValid());

    // The folder gone, the next OK stores what the page shows, the settings kept included.
    ASSERT_TRUE(QDir(m_root.filePath("User/tester/Config.ini")).removeRecursively());
    Type(m_page->HandlePackSpin(), "45");
    ClickOk();
    EXPECT_EQ(Messages("settings could not be saved"), 1);
    EXPECT_EQ(OperatorValue("Storage/HandlePackInterval").toInt(), 45);
    EXPECT_EQ(OperatorValue("Storage/TimePackInterval").toInt(), 15);
    // The original file was deleted, so finding 30 again proves that OK writes the full set of
    // settings and not just the edited ones.
    EXPECT_EQ(OperatorValue("Others/AlarmLogSaveTime").toInt(), 30);
    m_store->GetStorageConfig(&storage);
    EXPECT_EQ(storage.HandlePackInterval, 45);
}

TEST_F(SystemPageTest, ExecArgumentsAreQuotedByDesktopEntryRules)
{
    const struct {
        const char* path;
        const char* quoted;
    } cases[] = {
        {"/opt/orvane/bin/Orvane3", R"("/opt/orvane/bin/Orvane3")"},
        {"/opt/my apps/Orvane3", R"("/opt/my apps/Orvane3")"},
        {R"(/opt/a"b$c`d/x)", R"("/opt/a\\"b\\$c\\`d/x")"},
        {R"(/opt/back\slash)", R"("/opt/back\\\\slash")"},
        {"/opt/100%/x", R"("/opt/100%%/x")"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CAutoStartEntry::QuoteExecArgument(QString::fromUtf8(c.path)), QString::fromUtf8(c.quoted)) << c.path;
    // A line break would end the Exec line and start another key. No quoting is offered for it:
    // the result is empty, and Write() refuses such a path with an error text.
    EXPECT_TRUE(CAutoStartEntry::QuoteExecArgument(QStringLiteral("/opt/a\nb")).isEmpty());
    QString error;
    EXPECT_FALSE(CAutoStartEntry::Write(QStringLiteral("/opt/a\nExec=/bin/evil"), &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(SystemPageTest, DirectoryChoiceReplacesThePathUntilTheNextShow)
{
    Open("", "[Storage]\nRemoteRecordPath=/remote\nTimePackInterval=15\n");
    m_prompts->AnswerExistingDirectory(QStringLiteral("/chosen"));
    QTest::mouseClick(m_page->RemotePathButton(), Qt::LeftButton);
    EXPECT_EQ(m_page->RemoteRecordPathEdit()->text(), "/chosen");
    // The queued folder was used by the first click, so this one acts as a cancelled dialog and
    // must leave the path alone.
    QTest::mouseClick(m_page->RemotePathButton(), Qt::LeftButton);  // cancelled
    EXPECT_EQ(m_page->RemoteRecordPathEdit()->text(), "/chosen");
    // OK was never clicked, so showing the page again brings back the stored path.
    m_page->hide();
    m_page->show();
    EXPECT_EQ(m_page->RemoteRecordPathEdit()->text(), "/remote");
}

TEST_F(SystemPageTest, SectionTitlesFoldTheirPanels)
{
    Open("", "");
    CEladticTitle* title = m_page->SectionTitle(2);
    // isVisible() also needs every parent to be visible, which holds because Open() has shown the
    // page.
    EXPECT_TRUE(m_page->SectionPanel(2)->isVisible());
    QTest::mouseClick(title, Qt::LeftButton);
    EXPECT_FALSE(m_page->SectionPanel(2)->isVisible());
    QTest::mouseClick(title, Qt::LeftButton);
    EXPECT_TRUE(m_page->SectionPanel(2)->isVisible());
}

TEST_F(SystemPageTest, FreeSpaceLimitFollowsTheDiskOfTheManualRecordingPath)
{
    int gb = -1;
    // The folder doesn't exist yet, so the size has to come from the disk that would hold it.
    // Whole GB are reported and a small disk may give 0; the starting -1 shows that the value was
    // really written.
    ASSERT_TRUE(CSystemManagePage::TotalDiskGb(m_root.filePath("not/yet/made"), &gb));
    EXPECT_GE(gb, 0);
    EXPECT_FALSE(CSystemManagePage::TotalDiskGb(QString(), &gb));
    Open("", QByteArray("[Storage]\nHandleRecordPath=") + QFile::encodeName(m_root.filePath("rec")) + "\n");
    // The expected value uses the disk's total size, which doesn't shift between the two readings
    // as free space would. At least 1 is kept for disks under 1 GB.
    EXPECT_EQ(m_page->MiniLimitSpin()->maximum(), std::max(1, [&] {
                  int total = 0;
                  CSystemManagePage::TotalDiskGb(m_root.path(), &total);
                  return total;
              }()));
}

}  // namespace
