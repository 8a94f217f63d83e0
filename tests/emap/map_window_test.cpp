/*
 * Drives the emap window through a real map directory, checking the tree, view, alarm marks and
 * live-video commands it produces. Each window is built on the fixture's directory, and the tests
 * that edit build an edit page on that same directory, so a save followed by sig_updateMap makes
 * the window reload what the page wrote. Alarms enter either directly through onEmapAlarm or
 * through the Post and Clear calls, whose effect is awaited by running the event loop. Channels
 * are zero-based in the map data, keys and commands, and counted from one only in the tree's
 * texts.
 */
#include "EmapFixture.h"
#include "tests/support/TestWait.h"

#include "core/hub/CRuntimeState.h"
#include "core/hub/ProcessCmd.h"
#include "core/lang/CInitLanguage.h"
#include "emap/edit/CEMapEditPage.h"
#include "emap/edit/CListWidgetWithDrag.h"
#include "emap/scene/CMapLabelItem.h"
#include "emap/scene/CMapScene.h"
#include "emap/view/CMapView.h"
#include "emap/window/CEMapDlg.h"
#include "liveview/handles/CRealPlayHandle.h"
#include "shell/widgets/CScriptedPrompts.h"

#include <QGraphicsSceneMouseEvent>
#include <QLabel>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <memory>
#include <thread>
#include <vector>

namespace {

QString Tr(const char* key)
{
    // Expected texts go through the same translation as the window's own, so the comparisons do
    // not depend on the wording of one language.
    return CInitLanguage::Instance()->Translate(QString::fromUtf8(key));
}

class MapWindowTest : public EmapFixture {
protected:
    void TearDown() override
    {
        // The double-click test installs a command sender that refers to a local of its body, so
        // the shared handle is released after each test, before the base fixture is taken down.
        CRealPlayHandle::Release();
        EmapFixture::TearDown();
    }
    std::unique_ptr<CEMapDlg> MakeWindow() { return std::make_unique<CEMapDlg>(nullptr, m_maps); }
    static QStringList Texts(QTreeWidgetItem* parent)
    {
        // Only direct children are read, in tree order, so comparing the result checks the order
        // of the hot points as well as their texts.
        QStringList texts;
        for (int i = 0; i < parent->childCount(); ++i)
            texts << parent->child(i)->text(0);
        return texts;
    }
    static void DoubleClick(CMapScene& scene, CMapLabelItem* item)
    {
        // The event goes straight to the item. It carries no position, so neither the view's
        // scrolling nor overlapping items decide who receives it.
        QGraphicsSceneMouseEvent event(QEvent::GraphicsSceneMouseDoubleClick);
        event.setButton(Qt::LeftButton);
        event.setButtons(Qt::LeftButton);
        scene.sendEvent(item, &event);
    }

    CScriptedPrompts m_prompts;
};

TEST_F(MapWindowTest, FirstStartShowsNoMapsAndWritesNothing)
{
    // With the directory itself gone, the last check can show that building the window did not
    // create it again.
    ASSERT_TRUE(QDir(m_maps).removeRecursively());
    auto window = MakeWindow();
    EXPECT_EQ(window->StructureTree()->topLevelItemCount(), 0);
    EXPECT_TRUE(window->View()->Scenes().isEmpty());
    EXPECT_FALSE(window->View()->IsEditable());
    EXPECT_FALSE(QDir(m_maps).exists());
}

TEST_F(MapWindowTest, TreeListsMapsAndHotPointsWithChannelsFromOne)
{
    const int gate = StoreDevice("Gate");
    // The stored device's id is known only at run time, so it is patched into the fixture text.
    // channelType 0 makes the hot point an alarm input, and its channel 2 must therefore appear in
    // the tree as alarm channel 3.
    WriteFixture(QByteArray(kFixtureMapInfo).replace("id=\"8\" channel=\"2\"", QByteArray("id=\"") + QByteArray::number(gate) +
                                                                                 "\" channel=\"2\" channelType=\"0\"").constData());
    auto window = MakeWindow();
    QTreeWidget* tree = window->StructureTree();
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    QTreeWidgetItem* hall = tree->topLevelItem(0);
    EXPECT_EQ(hall->text(0), "Hall");
    EXPECT_EQ(hall->data(0, EMAP_ROLE_KIND).toString(), "SCENE");
    EXPECT_EQ(hall->data(0, EMAP_ROLE_ID).toInt(), 10001);
    // The stored device is listed by its name, while 7 and 10001 appear as bare ids. Video
    // channels show only a number, and alarm inputs have the translated word before it.
    EXPECT_EQ(Texts(hall), QStringList({"7:1", "10001:" + Tr("AlarmChannel") + "1", "Yard",
                                        "Gate:" + Tr("AlarmChannel") + "3", ""}));
    EXPECT_EQ(tree->topLevelItem(1)->text(0), "Yard");
    EXPECT_EQ(Texts(tree->topLevelItem(1)), QStringList({"7:2"}));

    // Clicking a hot point shows its map centred on it; clicking a map shows its middle.
    window->View()->resize(200, 150);
    window->onTreeItemClicked(hall->child(0));
    ASSERT_NE(window->View()->CurrentScene(), nullptr);
    EXPECT_EQ(window->View()->CurrentScene()->Id(), 10001);
    const QPointF centre = window->View()->mapToScene(window->View()->viewport()->rect().center());
    // The hot point lies at (10, 20). The tolerance absorbs the rounding of the viewport's middle
    // to whole pixels.
    EXPECT_NEAR(centre.x(), 10, 1.5);
    EXPECT_NEAR(centre.y(), 20, 1.5);
    window->onTreeItemClicked(tree->topLevelItem(1));
    EXPECT_EQ(window->View()->CurrentScene()->Id(), 10002);

    // The editor saves: the window re-reads the file, keeps its map and centre, and shows
    // what was added.
    window->View()->translateto(QPoint(60, 40));
    auto page = std::make_unique<CEMapEditPage>(nullptr, m_maps);
    // Both objects live on this thread, so the signal calls the slot directly and the reload is
    // over when the save returns. That is why the checks below need no event loop.
    QObject::connect(page.get(), &CEMapEditPage::sig_updateMap, window.get(), &CEMapDlg::onUpdateMap);
    page->on_mapSourceList_itemActivated(page->PictureStrip()->item(1)); // Yard
    // A tinyxml2 element belongs to the document that created it, so the new hot point must come
    // from the page's own document to be linked into it.
    tinyxml2::XMLElement* drop = page->File().Document().NewElement("IDEV");
    drop->SetAttribute("id", gate);
    drop->SetAttribute("channel", 0);
    drop->SetAttribute("channelType", 1);
    ASSERT_TRUE(page->View()->AddItem(drop, 11, 12));
    page->on_saveBtn_clicked();
    EXPECT_EQ(window->View()->CurrentScene()->Id(), 10002);
    EXPECT_EQ(window->View()->CenterPoint(), QPoint(60, 40));
    EXPECT_EQ(Texts(tree->topLevelItem(1)), QStringList({"7:2", "Gate:1"}));
    // The key takes device, channel type, then channel: type 1 and channel 0 here, the same hot
    // point that the tree lists as "Gate:1".
    EXPECT_NE(window->View()->CurrentScene()->Item(CHotPointKey::Channel(gate, 1, 0)), nullptr);
}

TEST_F(MapWindowTest, AlarmsPostedFromAnotherThreadBlinkOnTheGuiThread)
{
    WriteFixture();
    auto window = MakeWindow();
    std::thread pump([&] { window->PostEmapAlarm(7, 1, 1, 1); });
    // Joining first means the alarm has been posted before this thread starts to wait. The mark
    // itself changes only once the event loop runs here.
    pump.join();
    CMapLabelItem* seven = window->View()->Scene(10002)->Item(CHotPointKey::Channel(7, 1, 1));
    ASSERT_NE(seven, nullptr);
    ASSERT_TRUE(testwait::SpinUntil([&] { return seven->IsBlinking(); }, 10000));
    EXPECT_EQ(window->View()->CurrentScene()->Id(), 10002);
    EXPECT_FALSE(window->isVisible()) << "an alarm does not show the window";
    std::thread offline([&] { window->ClearEmapAlarms(7); });
    offline.join();
    ASSERT_TRUE(testwait::SpinUntil([&] { return !seven->IsBlinking(); }, 10000));
    // This id matches no hot point. The events are processed before the check so that anything the
    // call queued has had its chance to change the map.
    window->ClearEmapAlarms(4242); // a device without hot points changes nothing
    QCoreApplication::processEvents();
    EXPECT_EQ(window->View()->CurrentScene()->Id(), 10002);
}

TEST_F(MapWindowTest, RunningAlarmsKeepTheirMarksWhenTheEditorSaves)
{
    WriteFixture();
    auto window = MakeWindow();
    // The arguments are device, channel, alarm type and state, where 1 starts an alarm and 0 ends
    // it. The call acts at once on this thread, so the mark can be checked without running the
    // event loop.
    window->onEmapAlarm(7, 1, 1, 1);  // motion on video channel 1 of device 7 (on Yard)
    window->onEmapAlarm(7, 1, 3, 1);  // and video loss on it
    window->onEmapAlarm(7, 0, 1, 1);  // motion on video channel 0 (on Hall)
    ASSERT_TRUE(window->View()->Scene(10002)->Item(CHotPointKey::Channel(7, 1, 1))->IsBlinking());

    // The editor puts channel 1 on Hall as well and saves through its button.
    auto page = std::make_unique<CEMapEditPage>(nullptr, m_maps);
    QObject::connect(page.get(), &CEMapEditPage::sig_updateMap, window.get(), &CEMapDlg::onUpdateMap);
    page->on_mapSourceList_itemActivated(page->PictureStrip()->item(0)); // Hall
    tinyxml2::XMLElement* drop = page->File().Document().NewElement("IDEV");
    drop->SetAttribute("id", 7);
    drop->SetAttribute("channel", 1);
    drop->SetAttribute("channelType", 1);
    ASSERT_TRUE(page->View()->AddItem(drop, 90, 90));
    QTest::mouseClick(page->findChild<QToolButton*>("saveBtn"), Qt::LeftButton);

    // The scenes are looked up only after the save, because pointers taken before a reload may no
    // longer be the scenes on show.
    CMapScene* hall = window->View()->Scene(10001);
    CMapScene* yard = window->View()->Scene(10002);
    ASSERT_NE(hall, nullptr);
    ASSERT_NE(yard, nullptr);
    for (CMapLabelItem* item : {yard->Item(CHotPointKey::Channel(7, 1, 1)), hall->Item(CHotPointKey::Channel(7, 1, 1)),
                                hall->Item(CHotPointKey::Channel(7, 1, 0))}) {
        ASSERT_NE(item, nullptr);
        EXPECT_TRUE(item->IsBlinking());
    }
    EXPECT_FALSE(hall->Item(CHotPointKey::Channel(10001, 0, 0))->IsBlinking());
    // Yard carries channel 1 with motion and video loss, which makes 2. Hall now carries channel 1
    // as well, plus motion on channel 0, which makes 2 + 1 = 3.
    EXPECT_EQ(yard->AlarmCount(), 2);
    EXPECT_EQ(hall->AlarmCount(), 3);

    // The alarms end as they would have without the reload.
    window->onEmapAlarm(7, 1, 1, 0);
    // Two alarms run on this hot point, and ending one leaves the other. The mark goes only with
    // the last.
    EXPECT_TRUE(yard->Item(CHotPointKey::Channel(7, 1, 1))->IsBlinking()) << "video loss still runs";
    window->onEmapAlarm(7, 1, 3, 0);
    EXPECT_FALSE(yard->Item(CHotPointKey::Channel(7, 1, 1))->IsBlinking());
    EXPECT_FALSE(hall->Item(CHotPointKey::Channel(7, 1, 1))->IsBlinking());
    window->ClearEmapAlarms(7);
    ASSERT_TRUE(testwait::SpinUntil([&] { return !hall->Item(CHotPointKey::Channel(7, 1, 0))->IsBlinking(); }, 10000));
    EXPECT_EQ(hall->AlarmCount(), 0);
}

TEST_F(MapWindowTest, DoubleClickOnAVideoHotPointOpensItsLiveVideo)
{
    const int gate = StoreDevice("Gate");
    WriteFixture(QByteArray(kFixtureMapInfo).replace("id=\"8\" channel=\"2\"", QByteArray("id=\"") + QByteArray::number(gate) +
                                                                                 "\" channel=\"2\"").constData());
    // Declared before the window, so it is destroyed after it, and a command sent while the window
    // goes away still has a list to land in.
    std::vector<PROCESS_MSG> sent;
    CRealPlayHandle::Instance()->SetCommandSender([&](PROCESS_MSG& msg) {
        sent.push_back(msg);
        return 0;
    });
    auto window = MakeWindow();
    window->View()->ShowScene(10001);
    CMapScene* hall = window->View()->CurrentScene();
    // The fixture text gives this hot point no channelType, and it is found under type 1: a
    // missing type counts as video.
    CMapLabelItem* camera = hall->Item(CHotPointKey::Channel(gate, 1, 2));
    ASSERT_NE(camera, nullptr);

    // Without the live-view right the operator is told so and nothing is sent.
    m_store->GetUserInfo()->UserPower = 0;
    DoubleClick(*hall, camera);
    EXPECT_EQ(m_prompts.Last(CScriptedPrompts::Kind::Message).text, Tr("Tip.You have no right to view live video!"));
    EXPECT_TRUE(sent.empty());

    // Rights are bits in UserPower, and the constant is the bit's position, hence the shift.
    m_store->GetUserInfo()->UserPower = 1 << RIGHT_REAL_MONITOR;
    DoubleClick(*hall, hall->Item(CHotPointKey::Channel(10001, 0, 0))); // an alarm input: no video
    EXPECT_TRUE(sent.empty());
    DoubleClick(*hall, camera);
    ASSERT_EQ(sent.size(), 1u);
    const PROCESS_MSG& open = sent.front();
    // Either command may come first, and both are read through the same device and channel fields.
    ASSERT_TRUE(open.type == CMD_SVAC_CHECK || open.type == CMD_LIVE_OPEN) << open.type;
    EXPECT_EQ(open.Get(MsgLiveOpen::DeviceId), gate);
    // The command carries the zero-based channel from the map, not the number shown in the tree.
    EXPECT_EQ(open.Get(MsgLiveOpen::Channel), 2);
}

TEST_F(MapWindowTest, CloseHidesAndMaximiseComesBack)
{
    WriteFixture();
    auto window = MakeWindow();
    window->setGeometry(100, 100, 830, 516);
    window->show();
    window->View()->ShowScene(10001);
    window->PostEmapAlarm(7, 0, 1, 1);
    QCoreApplication::processEvents();
    const QRect before = window->geometry();
    auto* max = window->findChild<QToolButton*>("maxBtn");
    // The same button maximises and then restores, so two clicks must give back the exact
    // geometry.
    max->click();
    max->click();
    EXPECT_EQ(window->geometry(), before);
    window->findChild<QToolButton*>("closeBtn")->click();
    EXPECT_FALSE(window->isVisible());
    window->show();
    // Closing only hid the window: the same object still has its chosen map and its running alarm.
    EXPECT_EQ(window->View()->CurrentScene()->Id(), 10001);
    EXPECT_TRUE(window->View()->CurrentScene()->Item(CHotPointKey::Channel(7, 1, 0))->IsBlinking());
    window->TreeToggle()->click();
    // A child counts as visible only while its window is shown, so these checks have to follow
    // show().
    EXPECT_FALSE(window->StructureTree()->isVisible());
    window->TreeToggle()->click();
    EXPECT_TRUE(window->StructureTree()->isVisible());
}

// The window has no frame of its own: its title area names it.
TEST_F(MapWindowTest, TheTitleAreaNamesTheWindow)
{
    auto window = MakeWindow();
    window->setGeometry(100, 100, 830, 516);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    const QLabel* title = window->TitleLabel();
    ASSERT_NE(title, nullptr);
    EXPECT_TRUE(title->isVisible());
    EXPECT_EQ(title->text().toStdString(), Tr("Emap.Emap").toStdString());
    EXPECT_EQ(window->windowTitle(), title->text());
    // It stands in the title area, above the map list and the map.
    const QPoint at = title->mapTo(window.get(), QPoint(0, 0));
    // Both positions are mapped to the window so that they compare. The added 1 allows touching
    // edges: a title ending at 30 passes with the tree at 30 and fails with it at 29.
    EXPECT_LT(at.y() + title->height(), window->StructureTree()->mapTo(window.get(), QPoint(0, 0)).y() + 1);
}

} // namespace
