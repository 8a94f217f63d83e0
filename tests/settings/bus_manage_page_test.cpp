/*
 * Clicks through the section headers of the business settings page and checks which sections an
 * operator is offered, which widget stands in the right-hand layout and how often the page calls
 * its hooks. Open sets the operator and rights, builds the page with counting hooks and brings it
 * to its opening state; Press then works the headers by section kind. The hooks write into the
 * fixture's HookLog, which the tests read together with Placed. The last test builds the page
 * without hooks, to see which TV-wall page it makes by itself.
 */
#include "SettingsFixture.h"

#include "devices/tree/CMyDeviceListModel.h"
#include "liveview/tour/CMonitorPlanWidget.h"
#include "liveview/tour/CMonitorTaskList.h"
#include "settings/business/CBusManagePage.h"
#include "settings/storage/CStorePlanPage.h"
#include "settings/tvwall/CTVWallPage.h"
#include "shell/widgets/CMyToolBox.h"
#include "shell/widgets/CPushButton.h"
#include "shell/widgets/CScriptedPrompts.h"
#include "shell/widgets/CToolBoxItem.h"

#include <QHBoxLayout>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <vector>

namespace {

// Stand-ins for the pages of other libraries, counting what the business page asks of them.
struct HookLog {
    int tvWallPages = 0;
    int tvWallLinks = 0;
    int emapSaveQuestions = 0;
    int alarmLinks = 0;
    QWidget* linkedTVWallPage = nullptr;
};

// The lambdas keep the pointer, so the log must outlive the page that holds these hooks. The
// widgets they create belong to the parent passed in, and nothing here deletes them.
BusSectionHooks CountingHooks(HookLog* log)
{
    BusSectionHooks h;
    h.createTVWallOption = [](QWidget* parent) { return new QWidget(parent); };
    h.createTVWallPage = [log](QWidget* parent) {
        ++log->tvWallPages;
        return new QWidget(parent);
    };
    h.linkTVWall = [log](QWidget*, QWidget*) { ++log->tvWallLinks; };
    h.createEMapEditor = [](QWidget* parent) { return new QWidget(parent); };
    h.askEMapSave = [log](QWidget*) { ++log->emapSaveQuestions; };
    h.createAlarmSourceList = [](QWidget* parent) { return new QWidget(parent); };
    h.createAlarmLinkEditor = [](QWidget* parent) { return new QWidget(parent); };
    h.linkAlarmPages = [log](QWidget*, QWidget*, QWidget* tvWall, CBusManagePage*) {
        ++log->alarmLinks;
        // Kept so that a test can compare it with TVWallPage() and see that the linked page is the
        // very one the business page holds.
        log->linkedTVWallPage = tvWall;
    };
    return h;
}

class BusPageTest : public SettingsFixture {
protected:
    void TearDown() override
    {
        // Without this the page would live until the fixture is destroyed, after the store has
        // been closed. The shared device model goes next, and the base closes the store last.
        m_page.reset();
        CMyDeviceListModel::Release();
        SettingsFixture::TearDown();
    }
    void Open(const char* operatorName, int rights)
    {
        ASSERT_TRUE(m_store->SetOperator(QString::fromLatin1(operatorName), m_root.filePath("User")));
        // Overwrites the rights that came with the operator, one bit per RIGHT_ constant. It has
        // to follow SetOperator and precede the constructor, so that the page is built with these
        // rights.
        m_store->GetUserInfo()->UserPower = rights;
        // On a second Open in one test, the new page is complete before the assignment deletes the
        // old one.
        m_page = std::make_unique<CBusManagePage>(nullptr, CountingHooks(&m_log));
        m_page->resize(1000, 700);
        m_page->show();
        m_page->slot_showBusImage();
    }
    std::vector<int> Sections() const
    {
        std::vector<int> kinds;
        for (int i = 0; i < m_page->ToolBox()->Count(); ++i)
            kinds.push_back(m_page->SectionAt(i));
        return kinds;
    }
    // Presses the header of a section kind as the operator would.
    void Press(int kind)
    {
        // The position of a section shifts with the rights, so the kind is searched for: in the
        // cases below the alarm link stands at index 1 for "tester" and at index 4 for "admin"
        // with the decode right.
        for (int i = 0; i < m_page->ToolBox()->Count(); ++i) {
            if (m_page->SectionAt(i) == kind) {
                QTest::mouseClick(m_page->ToolBox()->Header(i), Qt::LeftButton);
                return;
            }
        }
        ADD_FAILURE() << "no section " << kind;
    }
    QWidget* Placed() const
    {
        // itemAt gives null for an empty layout, so nullptr means that no page is placed. A placed
        // page may still be hidden, which the tests check separately.
        QLayoutItem* item = m_page->RightLayout()->itemAt(0);
        return item ? item->widget() : nullptr;
    }

    CScriptedPrompts m_prompts;
    HookLog m_log;
    // Declared after m_log, whose address its hooks hold, so that it is destroyed first even
    // without TearDown.
    std::unique_ptr<CBusManagePage> m_page;
};

TEST_F(BusPageTest, SectionsFollowTheOperatorsRights)
{
    // "admin" gets four sections with no right at all, but the TV wall needs the decode bit even
    // there. "tester" gets just what the bits grant, and nothing for 0.
    const struct {
        const char* name;
        int rights;
        std::vector<int> kinds;
    } cases[] = {
        {"admin", 0, {BUS_SECTION_STORAGE, BUS_SECTION_TOUR, BUS_SECTION_EMAP, BUS_SECTION_ALARMLINK}},
        {"admin", 1 << RIGHT_DECODE_MANAGE,
         {BUS_SECTION_STORAGE, BUS_SECTION_TOUR, BUS_SECTION_TVWALL, BUS_SECTION_EMAP, BUS_SECTION_ALARMLINK}},
        {"tester", (1 << RIGHT_REAL_MONITOR) | (1 << RIGHT_ALARM_LINK), {BUS_SECTION_TOUR, BUS_SECTION_ALARMLINK}},
        {"tester", 0, {}},
    };
    for (const auto& c : cases) {
        Open(c.name, c.rights);
        EXPECT_EQ(Sections(), c.kinds) << c.name << " " << c.rights;
        m_page->switchPage(7);  // no such section: nothing happens
        EXPECT_EQ(m_page->CurrentPage(), nullptr);
    }
}

TEST_F(BusPageTest, AlarmLinkHeaderTogglesItsHiddenEditor)
{
    Open("tester", (1 << RIGHT_REAL_MONITOR) | (1 << RIGHT_ALARM_LINK));
    QSignalSpy refresh(m_page.get(), &CBusManagePage::sig_RefreshAlarmSourceList);
    Press(BUS_SECTION_ALARMLINK);
    ASSERT_NE(m_page->AlarmLinkEditor(), nullptr);
    EXPECT_EQ(Placed(), m_page->AlarmLinkEditor());
    EXPECT_TRUE(m_page->AlarmLinkEditor()->isHidden());  // shown once a source is chosen
    EXPECT_EQ(refresh.count(), 1);
    // The TV-wall page is built (hidden) for its decoders although its section is not offered.
    EXPECT_EQ(m_log.tvWallPages, 1);
    EXPECT_EQ(m_log.tvWallLinks, 0);
    EXPECT_EQ(m_log.linkedTVWallPage, m_page->TVWallPage());
    EXPECT_TRUE(m_page->TVWallPage()->isHidden());

    Press(BUS_SECTION_ALARMLINK);
    EXPECT_EQ(Placed(), nullptr);
    EXPECT_EQ(m_page->CurrentPage(), nullptr);
    Press(BUS_SECTION_ALARMLINK);
    EXPECT_EQ(Placed(), m_page->AlarmLinkEditor());
    // Three presses open, close and open again, and the refresh is sent on the two openings. The
    // pages themselves stay linked from the first one, so alarmLinks remains 1.
    EXPECT_EQ(refresh.count(), 2);
    EXPECT_EQ(m_log.alarmLinks, 1);
}

TEST_F(BusPageTest, TVWallPageIsBuiltOnceForBothSections)
{
    Open("admin", 1 << RIGHT_DECODE_MANAGE);
    // The alarm link section comes first so that it is the one to build the wall page; the TV-wall
    // section must then take over that page and link it once.
    Press(BUS_SECTION_ALARMLINK);
    QWidget* wall = m_page->TVWallPage();
    Press(BUS_SECTION_TVWALL);
    EXPECT_EQ(m_page->TVWallPage(), wall);
    EXPECT_EQ(Placed(), wall);
    EXPECT_TRUE(wall->isVisible());
    EXPECT_EQ(m_log.tvWallPages, 1);
    EXPECT_EQ(m_log.tvWallLinks, 1);
}

TEST_F(BusPageTest, LeavingTheMapAsksItsSaveQuestion)
{
    Open("admin", 0);
    Press(BUS_SECTION_EMAP);
    EXPECT_EQ(Placed(), m_page->EMapEditor());
    EXPECT_EQ(m_log.emapSaveQuestions, 0);
    Press(BUS_SECTION_STORAGE);
    EXPECT_EQ(m_log.emapSaveQuestions, 1);
    Press(BUS_SECTION_EMAP);
    m_page->slot_showBusImage();  // the tab opens again: everything closed
    EXPECT_EQ(Placed(), nullptr);
    EXPECT_FALSE(m_page->EMapEditor()->isVisible());
    Press(BUS_SECTION_TOUR);
    // The total is checked after both the reset and the press, so the test leaves open which of
    // the two steps asked the second question.
    EXPECT_EQ(m_log.emapSaveQuestions, 2);
}

TEST_F(BusPageTest, TourSectionShowsTheFirstTaskEachTime)
{
    // The backup right is there to offer "tester" a storage section, which the test needs to leave
    // the tour and come back.
    Open("tester", 1 << RIGHT_REAL_MONITOR | 1 << RIGHT_BACKUP);
    Press(BUS_SECTION_TOUR);
    CMonitorTaskList* list = m_page->TourList();
    ASSERT_NE(m_page->TourEditor(), nullptr);
    EXPECT_EQ(Placed(), m_page->TourEditor());
    QTest::mouseClick(list->AddButton(), Qt::LeftButton);
    QTest::mouseClick(list->AddButton(), Qt::LeftButton);
    ASSERT_EQ(list->Count(), 2);
    // Moves off the first task, so that index 0 after the return can come only from the reopening.
    list->SetCurrentIndex(1);
    Press(BUS_SECTION_STORAGE);
    Press(BUS_SECTION_TOUR);
    EXPECT_EQ(list->CurrentIndex(), 0);
    EXPECT_EQ(m_page->TourEditor()->EditedTask(), CMonitorTaskList::TaskOf(list->CurrentItem()));
}

TEST_F(BusPageTest, StoragePageKeepsItsEditsBetweenOpenings)
{
    Store("gate", 2, 1, "127.0.3.1");
    m_store->LoadBackupPlans();
    Open("admin", 0);
    QSignalSpy restart(m_page.get(), &CBusManagePage::sig_SendBackUpProgressInfo);
    Press(BUS_SECTION_STORAGE);
    CStorePlanPage* storage = m_page->StoragePage();
    ASSERT_NE(storage, nullptr);
    // Emitted on the storage page itself, to see that the business page passes the signal on under
    // its own name.
    emit storage->sig_SendBackUpProgressInfo(4);
    EXPECT_EQ(restart.count(), 1);
    Press(BUS_SECTION_EMAP);
    EXPECT_TRUE(storage->isHidden());
    Press(BUS_SECTION_STORAGE);
    // The same pointer shows that the page was hidden and placed again, not rebuilt; a rebuilt one
    // would have lost unsaved edits.
    EXPECT_EQ(m_page->StoragePage(), storage);
    EXPECT_EQ(Placed(), storage);
}

}  // namespace

namespace {

TEST_F(BusPageTest, TVWallSectionHostsThisLibrarysTVWallPage)
{
    ASSERT_TRUE(m_store->SetOperator(QStringLiteral("admin"), m_root.filePath("User")));
    m_store->GetUserInfo()->UserPower = 1 << RIGHT_DECODE_MANAGE;
    // Open is not used here because it would install the counting hooks, whose plain QWidget would
    // fail the cast below.
    m_page = std::make_unique<CBusManagePage>();
    m_page->show();
    m_page->slot_showBusImage();
    Press(BUS_SECTION_TVWALL);
    auto* wall = qobject_cast<CTVWallPage*>(m_page->TVWallPage());
    ASSERT_NE(wall, nullptr);
    EXPECT_EQ(Placed(), wall);
    EXPECT_TRUE(wall->isVisible());
}

}  // namespace
