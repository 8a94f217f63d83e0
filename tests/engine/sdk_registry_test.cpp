// The SDK registry against fixture SDKInfo.xml files and small fixture adapter libraries.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

#include "core/store/CDataManager.h"
#include "engine/sdk/CSdkManager.h"

namespace {

// With ORVANE_RUN_DIR set to /a/run the result is /a/run/../test_fixtures/sdk. Without the
// variable it is a null string, which leads Install to its skip message instead of a copy.
QString FixtureFolder()
{
    const char* run = std::getenv("ORVANE_RUN_DIR");
    return run != nullptr ? QString::fromUtf8(run) + "/../test_fixtures/sdk" : QString();
}

// Gives each test a temporary folder with an SDK subfolder of its own. A test fills it with
// Install and WriteList first and builds its CSdkManager afterwards, because the constructor
// already reads the list. Warnings go to a counter instead of the screen, so a test can check how
// many were raised.
class SdkRegistryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps gtest from running the test body, so no test works on a
        // folder that was not created.
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(QDir(m_dir.path()).mkpath("SDK"));
        m_sdk = m_dir.path() + "/SDK";
        // The presenter belongs to the class, not to one manager, so it can be in place before a
        // test constructs its manager. It has to be, since warnings about rejected entries come
        // during construction.
        CSdkManager::SetWarningPresenter([this](const QString& title, const QString& text) {
            ++m_warnings;
            m_lastWarning = title + "|" + text;
        });
    }
    // The presenter captured this fixture's address. Clearing it here keeps a later manager from
    // calling into a destroyed test object.
    void TearDown() override { CSdkManager::SetWarningPresenter(nullptr); }

    // Copies a fixture library (libfixture_adapter_<kind>.so) into the SDK folder as name.
    void Install(const char* kind, const QString& name)
    {
        const QString source = FixtureFolder() + "/libfixture_adapter_" + kind + ".so";
        if (!QFile::exists(source)) {
            GTEST_SKIP() << "fixture libraries not found (run through ctest): " << source.toStdString();
        }
        // QFile::copy does not overwrite an existing file but returns false, so an earlier copy
        // under the same name has to go first.
        QFile::remove(m_sdk + "/" + name);
        ASSERT_TRUE(QFile::copy(source, m_sdk + "/" + name));
    }

    // WriteOnly truncates, so a second call in the same test replaces the list. The file is closed
    // when the function returns, which puts the whole text on disk before a manager reads it.
    void WriteList(const QString& xml)
    {
        QFile file(m_sdk + "/SDKInfo.xml");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
        file.write(xml.toUtf8());
    }

    // The number is written into the list as given and need not match the entries: Net("", 2)
    // yields a section that claims two and holds none. The default of 8 is above what the tests
    // list, so the cap does not interfere unless a test lowers it.
    static QString Net(const QString& entries, int number = 8)
    {
        return QString("<NetSDK><Total Number=\"%1\">%2</Total></NetSDK>").arg(number).arg(entries);
    }
    // Called without arguments it yields a section that is present but empty, which is enough for
    // the net entries to count.
    static QString Play(const QString& entries = QString(), int number = 8)
    {
        return QString("<PlaySDK><Total Number=\"%1\">%2</Total></PlaySDK>").arg(number).arg(entries);
    }

    QTemporaryDir m_dir;
    QString m_sdk;
    int m_warnings = 0;
    QString m_lastWarning;
};

TEST_F(SdkRegistryTest, ListWithoutPlaySectionLoadsNothingAndStaysQuiet)
{
    Install("full", "liba.so");
    WriteList(Net(R"(<NetSDKName path="liba.so" fac="1" Dirpath="." Info="A" decode="-1"/>)"));
    CSdkManager manager(m_dir.path());
    // The net entry alone would be accepted, as the "complete" case further down shows. The
    // missing play section discards the whole list, so factory 1 has no adapter after LoadAll.
    EXPECT_EQ(manager.LoadConfig(m_sdk + "/SDKInfo.xml", m_sdk), CSdkInfoList::kMissingSection);
    manager.LoadAll();
    EXPECT_EQ(manager.GetNetSdk(1), nullptr);
    EXPECT_EQ(manager.FirstNetSdk(), nullptr);
    EXPECT_EQ(m_warnings, 0);
}

TEST_F(SdkRegistryTest, MissingOrBrokenListLoadsNothing)
{
    for (const char* content : {"", "<NetSDK><Total Number=\"1\">", "not xml at all <<"}) {
        QFile::remove(m_sdk + "/SDKInfo.xml");
        // The empty string stands for a list file that does not exist, not for an empty one. The
        // other two contents are written and then fail to parse.
        if (content[0] != '\0') {
            WriteList(content);
        }
        CSdkManager manager(m_dir.path());
        manager.LoadAll();
        EXPECT_EQ(manager.FirstNetSdk(), nullptr) << content;
        // -1 is the answer for a factory without an entry.
        EXPECT_EQ(manager.GetPlaySdkIndex(0), -1);
    }
    EXPECT_EQ(m_warnings, 0);
}

TEST_F(SdkRegistryTest, EntryRulesAcceptRejectAndWarnOnce)
{
    Install("full", "liba.so");
    Install("full", "libb.so");
    // The required file stays empty: its presence is enough for the entry to be accepted.
    QFile extra(m_sdk + "/present.dat");
    ASSERT_TRUE(extra.open(QIODevice::WriteOnly));
    extra.close();

    // Each case is a list with a single entry. In "no fac" the lookup uses 0 to show that a
    // missing factory is not stored as factory 0. The absent library lists gone.dat too and is
    // still accepted, while the same missing file rejects an entry whose library exists.
    struct Case {
        const char* what;
        QString entry;
        int fac;             // factory to look at
        bool accepted;
    } cases[] = {
        {"complete", R"(<NetSDKName path="liba.so" fac="1" Dirpath="." Info="A" decode="-1"/>)", 1, true},
        {"no decode", R"(<NetSDKName path="liba.so" fac="1" Dirpath="." Info="A"/>)", 1, false},
        {"no path", R"(<NetSDKName fac="1" Dirpath="." Info="A" decode="-1"/>)", 1, false},
        {"no fac", R"(<NetSDKName path="liba.so" Dirpath="." Info="A" decode="-1"/>)", 0, false},
        {"no Dirpath nor Info", R"(<NetSDKName path="liba.so" fac="2" decode="3"/>)", 2, true},
        {"factory beyond the table", R"(<NetSDKName path="liba.so" fac="10" Dirpath="." decode="-1"/>)", 10, false},
        {"negative factory", R"(<NetSDKName path="liba.so" fac="-1" Dirpath="." decode="-1"/>)", -1, false},
        {"required file present",
         R"(<NetSDKName path="liba.so" fac="3" Dirpath="." decode="-1"><Filepath path="present.dat"/></NetSDKName>)", 3, true},
        {"required file missing",
         R"(<NetSDKName path="liba.so" fac="3" Dirpath="." decode="-1"><Filepath path="present.dat"/><Filepath path="gone.dat"/></NetSDKName>)", 3, false},
        {"required file without path",
         R"(<NetSDKName path="liba.so" fac="3" Dirpath="." decode="-1"><Filepath/></NetSDKName>)", 3, false},
        {"library missing: accepted, load fails",
         R"(<NetSDKName path="libnone.so" fac="4" Dirpath="." decode="-1"><Filepath path="gone.dat"/></NetSDKName>)", 4, true},
        {"path too long", QString(R"(<NetSDKName path="%1.so" fac="5" Dirpath="." decode="-1"/>)").arg(QString(300, 'x')), 5, false},
    };
    for (const Case& c : cases) {
        // Counted afresh for each case. m_lastWarning is left alone, so after the loop it holds
        // the text of the last rejected entry.
        m_warnings = 0;
        WriteList(Net(c.entry) + Play());
        CSdkManager manager(m_dir.path());
        // The infos are keyed by factory, so count is 1 exactly when the entry was stored. This is
        // checked before LoadAll, since acceptance is decided in the constructor.
        EXPECT_EQ(manager.NetSdkInfos().count(c.fac) == 1, c.accepted) << c.what;
        EXPECT_EQ(manager.AllAccepted(), c.accepted) << c.what;
        EXPECT_EQ(m_warnings, c.accepted ? 0 : 1) << c.what;
        manager.LoadAll();  // never writes playIndex out of range, whatever the entry said
    }
    EXPECT_EQ(m_lastWarning, "System.Prompt|System.An error is accured on loading SDK!");
}

TEST_F(SdkRegistryTest, TotalNumberCapsTheExaminedEntries)
{
    Install("full", "liba.so");
    WriteList(Net(R"(<NetSDKName path="liba.so" fac="1" Dirpath="." decode="-1"/>
                     <NetSDKName decode="-1"/>
                     <NetSDKName path="liba.so" fac="3" Dirpath="." decode="-1"/>)",
                  2)
              + Play());
    CSdkManager manager(m_dir.path());
    // With a total of 2 the first entry is stored, the second is rejected for its missing path and
    // factory, and the third is not reached although it is valid.
    EXPECT_EQ(manager.NetSdkInfos().size(), 1u);
    EXPECT_EQ(manager.NetSdkInfos().count(3), 0u);
    EXPECT_EQ(m_warnings, 1);  // the rejected second entry counts as examined
}

TEST_F(SdkRegistryTest, LoadsAdaptersCallsByNameAndMissingExportsAnswerZero)
{
    Install("full", "libfull.so");
    Install("partial", "libpartial.so");
    // Factory 1 is listed twice with the same library, so only decode and Info tell which entry
    // won: -1 and "Full" from the later one, not 4 and "Old".
    WriteList(Net(R"(<NetSDKName path="libpartial.so" fac="6" Dirpath="." Info="Partial" decode="2"/>
                     <NetSDKName path="libfull.so" fac="1" Dirpath="." Info="Old" decode="4"/>
                     <NetSDKName path="libfull.so" fac="1" Dirpath="." Info="Full" decode="-1"/>)")
              + Play());
    CSdkManager manager(m_dir.path());
    manager.LoadAll();

    CNetSdk* full = manager.GetNetSdk(1);
    CNetSdk* partial = manager.GetNetSdk(6);
    ASSERT_NE(full, nullptr);
    ASSERT_NE(partial, nullptr);
    EXPECT_EQ(manager.GetPlaySdkIndex(1), -1);  // the later entry of factory 1 counts
    // The play index is the entry's decode value.
    EXPECT_EQ(manager.GetPlaySdkIndex(6), 2);
    EXPECT_EQ(manager.GetPlaySdkIndex(0), -1);
    EXPECT_EQ(manager.GetPlaySdkIndex(10), -1);

    LOGIN_RESULT_INFO info{};
    // The expected numbers are those the fixture library answers with. The channel count arrives
    // through the info pointer, so it also shows that the structure was passed on.
    EXPECT_EQ(full->LoginDevice("127.0.0.1", 8000, "u", "p", &info, 0), 4242);
    EXPECT_EQ(info.channelCount, 16);
    EXPECT_EQ(full->StartRealPlay(4242, 3, 1, 0, nullptr, nullptr), 103);
    EXPECT_EQ(full->StopRealPlay(103, 4242, 3), 1);
    EXPECT_EQ(full->SendTalkData(7, "x", 1), 1);
    EXPECT_EQ(full->PlaybackByTime(1, 0, 10, 20, nullptr, nullptr, nullptr), 11);
    EXPECT_TRUE(full->PlaybackControl(1, 3, 3));
    EXPECT_TRUE(full->SeekPlayBack(1, -1, 500, 0, 0));
    // The library's own answer is -1, which sets it apart from the 0 that the partial adapter
    // gives below for an export it does not have.
    EXPECT_EQ(full->QueryRecrodFile(nullptr, nullptr, nullptr), -1);

    EXPECT_EQ(partial->LoginDevice("127.0.0.1", 8000, "u", "p", &info, 0), 4242);
    EXPECT_EQ(partial->StartRealPlay(1, 0, 1, 0, nullptr, nullptr), 0);
    EXPECT_EQ(partial->StopRealPlay(1, 0, 0), 0);
    EXPECT_FALSE(partial->SendPtzCtrl(1, 0, 0, nullptr, nullptr, 0, false));
    EXPECT_EQ(partial->QueryRecrodFile(nullptr, nullptr, nullptr), 0);
    // A value the call would not produce by itself: if it is still 77 afterwards, the output was
    // left untouched.
    int count = 77;
    EXPECT_FALSE(partial->SearchDevice(nullptr, &count, 10));
    EXPECT_EQ(count, 77);
    partial->SetMessageCallback(0, nullptr, nullptr);  // nothing to call: nothing happens
    partial->SynDeviceTime(1);

    DEVFAC_INFO description{};
    // Loading also registers the factory in the data manager, a singleton outside this manager,
    // with the Info text as its description.
    ASSERT_EQ(CDataManager::Instance()->GetDevFacInfo(1, &description), 0);
    EXPECT_STREQ(description.description, "Full");
    EXPECT_EQ(description.valid, 1);
}

TEST_F(SdkRegistryTest, LibraryThatFailsToStartIsUnloaded)
{
    Install("initfail", "libfail.so");
    Install("full", "libok.so");
    // The first library loads but fails to start, the second works and the third does not exist.
    // One failure must not keep the entries after it from loading.
    WriteList(Net(R"(<NetSDKName path="libfail.so" fac="2" Dirpath="." decode="-1"/>
                     <NetSDKName path="libok.so" fac="3" Dirpath="." decode="-1"/>
                     <NetSDKName path="libmissing.so" fac="4" Dirpath="." decode="-1"/>)")
              + Play());
    CSdkManager manager(m_dir.path());
    manager.LoadAll();
    EXPECT_EQ(manager.GetNetSdk(2), nullptr);
    EXPECT_NE(manager.GetNetSdk(3), nullptr);
    EXPECT_EQ(manager.GetNetSdk(4), nullptr);
    // Failed loads are silent. Only entries rejected while the list is read raise a warning.
    EXPECT_EQ(m_warnings, 0);
}

TEST_F(SdkRegistryTest, IterationRunsInFactoryOrderAndStaysAtTheEnd)
{
    Install("full", "liba.so");
    Install("full", "libplay.so");
    // Factory 5 is listed before 2, so file order and factory order differ. Both entries name the
    // same library and still get an adapter each.
    WriteList(Net(R"(<NetSDKName path="liba.so" fac="5" Dirpath="." decode="-1"/>
                     <NetSDKName path="liba.so" fac="2" Dirpath="." decode="-1"/>)")
              + Play(R"(<PlaySDKName path="libplay.so" fac="2" Dirpath="."/>
                        <PlaySDKName path="libplay.so" fac="0"/>)"));
    CSdkManager manager(m_dir.path());
    EXPECT_EQ(m_warnings, 1);  // the play entry without Dirpath
    manager.LoadAll();
    ASSERT_NE(manager.FirstNetSdk(), nullptr);
    // FirstNetSdk starts the iteration again on each call, so calling it twice does not skip an
    // adapter. NextNetSdk then goes on from there.
    EXPECT_EQ(manager.FirstNetSdk()->Fac(), 2);
    CNetSdk* next = manager.NextNetSdk();
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->Fac(), 5);
    EXPECT_EQ(manager.NextNetSdk(), nullptr);
    EXPECT_EQ(manager.NextNetSdk(), nullptr);

    ASSERT_NE(manager.FirstPlaySdk(), nullptr);
    EXPECT_EQ(manager.FirstPlaySdk()->Index(), 2);
    EXPECT_EQ(manager.NextPlaySdk(), nullptr);
    EXPECT_NE(manager.GetPlaySdk(2), nullptr);
    EXPECT_EQ(manager.GetPlaySdk(0), nullptr);
    // Resolve looks an export up by name and gives null when the library has none of that name.
    // The function type comes from the caller and has to match the export.
    EXPECT_NE(manager.GetPlaySdk(2)->Resolve<bool (*)(int32_t)>("Qarn_InitSDK"), nullptr);
    EXPECT_EQ(manager.GetPlaySdk(2)->Resolve<void (*)()>("PlayApi_Nothing"), nullptr);

    // A second load adds nothing and keeps the adapters it has.
    CNetSdk* before = manager.GetNetSdk(2);
    manager.LoadAll();
    // Callers may hold adapter pointers, so comparing the address shows that the object was kept
    // and not replaced by an equal one.
    EXPECT_EQ(manager.GetNetSdk(2), before);
}

}  // namespace
