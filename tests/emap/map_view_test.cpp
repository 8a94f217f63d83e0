#include "EmapFixture.h"

#include "core/formats/xml/XmlAttributes.h"
#include "devices/tree/Tree_Item_Node.h"
#include "emap/edit/CListWidgetWithDrag.h"
#include "emap/file/CMapFile.h"
#include "emap/scene/CMapLabelItem.h"
#include "emap/scene/CMapScene.h"
#include "emap/view/CMapView.h"
#include "emap/view/CThumbnail.h"
#include "emap/view/MyMimeData.h"

#include <QApplication>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSlider>
#include <QStandardItemModel>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QWheelEvent>

#include <cmath>
#include <memory>

using tinyxml2::XMLElement;

namespace {

class MapViewTest : public EmapFixture {
protected:
    void SetUp() override
    {
        EmapFixture::SetUp();
        m_gate = StoreDevice("Gate");
        ASSERT_GT(m_gate, 0);
        WriteFixture();
    }
    std::unique_ptr<CMapView> MakeView(bool edit)
    {
        m_file = std::make_unique<CMapFile>(m_maps);
        EXPECT_TRUE(m_file->Load());
        auto view = std::make_unique<CMapView>(edit);
        view->SetMapsFolder(m_maps);
        view->SetMapSource(m_file->MapInfo(), m_file->ImgInfo());
        return view;
    }
    // Rows of a device tree as its view drags them: Qt's item-model stream of the nodes.
    std::unique_ptr<QMimeData> TreeDrag(const std::vector<Tree_Item_Node>& nodes)
    {
        m_model.clear();
        QModelIndexList rows;
        for (const Tree_Item_Node& node : nodes) {
            auto* item = new QStandardItem(QStringLiteral("row"));
            item->setData(TreeNodeVariant(node), TREE_ITEM_NODE_ROLE);
            m_model.appendRow(item);
            rows.append(item->index());
        }
        return std::unique_ptr<QMimeData>(m_model.mimeData(rows));
    }
    CMapLabelItem* Hot(CMapView& view, int map, const CHotPointKey& key)
    {
        CMapScene* scene = view.Scene(map);
        return scene != nullptr ? scene->Item(key) : nullptr;
    }

    std::unique_ptr<CMapFile> m_file;
    QStandardItemModel m_model;
    QTreeView m_tree; // the drag source of tree rows
    int m_gate = 0;
};

const CHotPointKey kSevenVideo0 = CHotPointKey::Channel(7, 1, 0);  // on Hall (10001)
const CHotPointKey kSevenVideo1 = CHotPointKey::Channel(7, 1, 1);  // on Yard (10002)
const CHotPointKey kInput10001 = CHotPointKey::Channel(10001, 0, 0); // on Hall

TEST_F(MapViewTest, NewViewBuildsEveryMapAndShowsNoneAtStepFifty)
{
    auto view = MakeView(false);
    EXPECT_EQ(view->Scenes().keys(), QList<int>({10001, 10002})); // the SCENE without id is skipped
    EXPECT_EQ(view->CurrentScene(), nullptr);
    EXPECT_EQ(view->Zoom(), 50);
    EXPECT_EQ(view->ZoomSlider()->value(), 50);
    EXPECT_EQ(view->ZoomSlider()->minimum(), 1);
    EXPECT_EQ(view->ZoomSlider()->maximum(), 100);
    view->resize(600, 400);
    view->show();
    QApplication::processEvents();
    EXPECT_EQ(view->Thumbnail()->size(), QSize(15, 15));
    // In the bottom-right corner (of the view or of its viewport inside the frame).
    EXPECT_NEAR(view->Thumbnail()->geometry().right(), 599, 3);
    EXPECT_NEAR(view->Thumbnail()->geometry().bottom(), 399, 3);
    EXPECT_EQ(view->ControlPanel()->pos(), QPoint(10, 10));

    // Showing a map centres it on its picture's middle; an unknown id changes nothing.
    view->ShowScene(10001);
    ASSERT_NE(view->CurrentScene(), nullptr);
    EXPECT_EQ(view->CurrentScene()->Id(), 10001);
    EXPECT_EQ(view->CenterPoint(), QPoint(200, 150));
    EXPECT_FALSE(view->switchMapScene(4242, QPointF(1, 1)));
    EXPECT_EQ(view->CurrentScene()->Id(), 10001);

    // Removing the shown map shows none and takes its SCENE out of the document.
    view->RemoveScene(10001);
    EXPECT_EQ(view->CurrentScene(), nullptr);
    EXPECT_EQ(m_file->FindScene(10001), nullptr);
    EXPECT_NE(m_file->FindScene(10002), nullptr);
}

TEST_F(MapViewTest, ZoomStepsScaleTheViewWithinOneToHundredAndPanMovesTheCentre)
{
    auto view = MakeView(false);
    view->resize(600, 400);
    view->ShowScene(10001);
    auto* larger = view->ControlPanel()->findChild<QToolButton*>("larger");
    auto* smaller = view->ControlPanel()->findChild<QToolButton*>("smaller");
    ASSERT_NE(larger, nullptr);
    ASSERT_NE(smaller, nullptr);
    for (int i = 0; i < 10; ++i)
        larger->click();
    EXPECT_EQ(view->Zoom(), 60);
    EXPECT_NEAR(view->transform().m11(), std::pow(1.125, 10), 1e-9);
    view->ZoomSlider()->setValue(100);
    larger->click();
    EXPECT_EQ(view->Zoom(), 100);
    view->ZoomSlider()->setValue(1);
    smaller->click();
    EXPECT_EQ(view->Zoom(), 1);
    view->ZoomSlider()->setValue(50);
    EXPECT_NEAR(view->transform().m11(), 1.0, 1e-9);

    // One notch away from the operator zooms out a step, toward the operator in.
    QWheelEvent away(QPointF(50, 50), QPointF(50, 50), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    QApplication::sendEvent(view->viewport(), &away);
    EXPECT_EQ(view->Zoom(), 49);
    QWheelEvent toward(QPointF(50, 50), QPointF(50, 50), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                       Qt::NoScrollPhase, false);
    QApplication::sendEvent(view->viewport(), &toward);
    EXPECT_EQ(view->Zoom(), 50);

    const QPoint start = view->CenterPoint();
    view->on_moveCenterRight();
    EXPECT_EQ(view->CenterPoint(), start - QPoint(50, 0));
    view->on_moveCenterUp();
    EXPECT_EQ(view->CenterPoint(), start - QPoint(50, 50));

    // Without a picture the slider stays where the view is.
    auto empty = std::make_unique<CMapView>(false);
    empty->ZoomSlider()->setValue(70);
    EXPECT_EQ(empty->Zoom(), 50);
    EXPECT_EQ(empty->ZoomSlider()->value(), 50);
}

TEST_F(MapViewTest, HandDragMovesTheCentreByWhatTheViewShows)
{
    auto view = MakeView(false);
    view->resize(300, 200);
    view->show();
    QApplication::processEvents();
    view->ShowScene(10001);
    const QPoint start = view->CenterPoint();
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, QPoint(250, 100));
    QTest::mouseMove(view->viewport(), QPoint(200, 100));
    QTest::mouseMove(view->viewport(), QPoint(150, 100));
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, QPoint(150, 100));
    EXPECT_NEAR(view->CenterPoint().x() - start.x(), 100, 1);
    EXPECT_NEAR(view->CenterPoint().y(), start.y(), 1);
}

TEST_F(MapViewTest, ThumbnailOutlinesTheVisiblePartOfTheMap)
{
    WritePicture("big.png", 2000, 1000);
    WriteFixture(R"(<EMAPDATA><GlobalID id="10001"/><IMGINFO><IMG id="10001" name="Big" image="big.png"/></IMGINFO>
                   <MAPINFO><SCENE id="10001"><IDEV id="7" channel="0" channelType="1" posx="1000" posy="400"/></SCENE></MAPINFO></EMAPDATA>)");
    auto view = MakeView(false);
    view->resize(1000, 750);
    QResizeEvent resized(QSize(1000, 750), QSize(640, 480));
    QApplication::sendEvent(view.get(), &resized);
    view->ShowScene(10001);
    CThumbnail* thumb = view->Thumbnail();
    EXPECT_EQ(thumb->AreaWidth(), 200);
    EXPECT_EQ(thumb->AreaHeight(), 150);
    EXPECT_DOUBLE_EQ(thumb->XScale(), 0.1);
    EXPECT_DOUBLE_EQ(thumb->YScale(), 0.15);
    EXPECT_DOUBLE_EQ(thumb->ZoomRatio(), 2.0);
    EXPECT_EQ(thumb->RectSize(), QPoint(100, 75));
    EXPECT_EQ(view->CenterPoint(), QPoint(1000, 500));
    EXPECT_EQ(thumb->Offset(), QPoint(50, 38));
    EXPECT_EQ(thumb->Marks(), QList<QPoint>({QPoint(100, 60)}));

    // The toggle opens the area and folds it back; a press in it centres the map there.
    thumb->ToggleButton()->click();
    EXPECT_EQ(thumb->size(), QSize(201, 151));
    QSignalSpy moved(thumb, &CThumbnail::translateto);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(150, 30), thumb->mapToGlobal(QPointF(150, 30)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(thumb, &press);
    ASSERT_EQ(moved.count(), 1);
    EXPECT_EQ(view->CenterPoint(), QPoint(1500, 200));
    thumb->ToggleButton()->click();
    EXPECT_EQ(thumb->size(), QSize(15, 15));
}

TEST_F(MapViewTest, OnlyChannelRowsOfAKnownDeviceDropOnAnEditableView)
{
    auto view = MakeView(true);
    view->ShowScene(10001);
    QSignalSpy changed(view.get(), &CMapView::mapChanged);
    auto video = TreeDrag({MakeTreeNode(TREE_NODE_CHANNEL, m_gate, 1, 1)});
    ASSERT_TRUE(view->AcceptsDrag(&m_tree, video.get()));
    EXPECT_EQ(view->Drop(&m_tree, video.get(), QPoint(33, 44)), 1);
    EXPECT_EQ(changed.count(), 1);
    XMLElement* placed = view->CurrentScene()->SceneElement()->LastChildElement();
    tinyxml2::XMLPrinter printer;
    placed->Accept(&printer);
    EXPECT_STREQ(printer.CStr(), QStringLiteral("<IDEV id=\"%1\" channel=\"1\" channelType=\"1\" posx=\"33\" posy=\"44\"/>\n")
                                     .arg(m_gate).toUtf8().constData());
    EXPECT_EQ(Hot(*view, 10001, CHotPointKey::Channel(m_gate, 1, 1))->Text(), "Gate:2");

    struct Case {
        const char* name;
        std::vector<Tree_Item_Node> nodes;
        bool sourced;
        int placed;
    };
    const Case cases[] = {
        {"the same channel again", {MakeTreeNode(TREE_NODE_CHANNEL, m_gate, 1, 1)}, true, 0},
        {"a device row", {MakeTreeNode(TREE_NODE_DEVICE, m_gate, 0, 1)}, true, 0},
        {"a group row", {MakeTreeNode(TREE_NODE_GROUP, 0, 0, 0)}, true, 0},
        {"a device the store does not hold", {MakeTreeNode(TREE_NODE_CHANNEL, 4242, 0, 1)}, true, 0},
        {"from another program", {MakeTreeNode(TREE_NODE_CHANNEL, m_gate, 2, 1)}, false, 0},
        {"two rows at once", {MakeTreeNode(TREE_NODE_CHANNEL, m_gate, 0, 0), MakeTreeNode(TREE_NODE_CHANNEL, m_gate, 3, 1)}, true, 2},
    };
    for (const Case& c : cases) {
        changed.clear();
        auto data = TreeDrag(c.nodes);
        EXPECT_EQ(view->Drop(c.sourced ? &m_tree : nullptr, data.get(), QPoint(5, 6)), c.placed) << c.name;
        EXPECT_EQ(changed.count(), c.placed) << c.name;
    }
    // Both rows of one drop sit at the drop point; the alarm input is keyed apart from video 0.
    EXPECT_EQ(Hot(*view, 10001, CHotPointKey::Channel(m_gate, 0, 0))->pos(), QPointF(5, 6));
    EXPECT_EQ(Hot(*view, 10001, CHotPointKey::Channel(m_gate, 1, 3))->pos(), QPointF(5, 6));
    EXPECT_EQ(Hot(*view, 10001, CHotPointKey::Channel(m_gate, 1, 0)), nullptr);

    // The map window's view refuses every drop, and a view showing no map places nothing.
    auto readOnly = MakeView(false);
    readOnly->ShowScene(10001);
    auto again = TreeDrag({MakeTreeNode(TREE_NODE_CHANNEL, m_gate, 2, 1)});
    EXPECT_FALSE(readOnly->AcceptsDrag(&m_tree, again.get()));
    EXPECT_EQ(readOnly->Drop(&m_tree, again.get(), QPoint(1, 1)), 0);
    EXPECT_FALSE(readOnly->acceptDrops());
    auto noMap = MakeView(true);
    EXPECT_EQ(noMap->Drop(&m_tree, again.get(), QPoint(1, 1)), 0);
}

TEST_F(MapViewTest, PictureDropsLinkMapsOneWayOnlyAndOnlyFromTheOwnStrip)
{
    auto view = MakeView(true);
    CListWidgetWithDrag strip;
    auto entry = [&](int id) {
        auto* item = new CMyListWidgetItem(QIcon(), QString::number(id), &strip);
        item->SetElement(m_file->FindImage(id));
        return item;
    };
    CMyListWidgetItem* hall = entry(10001);
    CMyListWidgetItem* yard = entry(10002);
    CMyListWidgetItem* evil = entry(10003);
    auto carry = [](void* item) {
        auto data = std::make_unique<MyMimeData>();
        data->SetItem(item);
        return data;
    };
    view->ShowScene(10002);
    EXPECT_EQ(view->Drop(&strip, carry(hall).get(), QPoint(1, 1)), 0) << "Hall links to Yard already";
    EXPECT_EQ(view->Drop(&strip, carry(yard).get(), QPoint(1, 1)), 0) << "a map never links to itself";
    EXPECT_EQ(view->Drop(&m_tree, carry(evil).get(), QPoint(1, 1)), 0) << "not from the strip";
    int stranger = 0;
    EXPECT_EQ(view->Drop(&strip, carry(&stranger).get(), QPoint(1, 1)), 0) << "not an entry of the strip";
    EXPECT_EQ(view->Drop(&strip, carry(evil).get(), QPoint(8, 9)), 1);
    EXPECT_NE(Hot(*view, 10002, CHotPointKey::Picture(10003)), nullptr);
    EXPECT_EQ(view->Drop(&strip, carry(evil).get(), QPoint(8, 9)), 0) << "once per map";
}

TEST_F(MapViewTest, AlarmsBlinkTheirHotPointsOnEveryMapAndMoveTheViewOnlyWhenItIsFree)
{
    auto view = MakeView(false);
    view->ShowScene(10001);
    CMapScene* hall = view->Scene(10001);
    CMapScene* yard = view->Scene(10002);

    // Motion on device 7, channel 1 (only on Yard) while Hall has no alarm: Yard is shown,
    // centred on the hot point; the end stops it and the view stays.
    view->on_emapAlarm(7, 1, 1, 1);
    ASSERT_EQ(view->CurrentScene(), yard);
    EXPECT_EQ(view->CenterPoint(), QPoint(70, 80));
    EXPECT_TRUE(Hot(*view, 10002, kSevenVideo1)->IsBlinking());
    EXPECT_EQ(yard->AlarmCount(), 1);
    view->on_emapAlarm(7, 1, 1, 0);
    EXPECT_FALSE(Hot(*view, 10002, kSevenVideo1)->IsBlinking());
    EXPECT_EQ(yard->AlarmCount(), 0);
    EXPECT_EQ(view->CurrentScene(), yard);

    // While Hall shows an alarm of its own, an alarm on Yard blinks there without taking the
    // view; an alarm of a channel on no map keeps the shown map.
    view->ShowScene(10001);
    view->on_emapAlarm(7, 0, 3, 1); // video loss, device 7 channel 0: on Hall
    EXPECT_TRUE(Hot(*view, 10001, kSevenVideo0)->IsBlinking());
    EXPECT_EQ(hall->AlarmCount(), 1);
    view->on_emapAlarm(7, 1, 2, 1); // video blind on Yard
    EXPECT_EQ(view->CurrentScene(), hall);
    EXPECT_TRUE(Hot(*view, 10002, kSevenVideo1)->IsBlinking());
    EXPECT_EQ(yard->AlarmCount(), 1);
    view->on_emapAlarm(99, 0, 1, 1);
    EXPECT_EQ(view->CurrentScene(), hall);
    view->on_emapAlarm(7, 1, 2, 0);
    EXPECT_FALSE(Hot(*view, 10002, kSevenVideo1)->IsBlinking());
    EXPECT_EQ(yard->AlarmCount(), 0);

    // An alarm input of device 10001 is its input hot point, never the link to picture 10001.
    view->on_emapAlarm(10001, 0, 0, 1);
    EXPECT_TRUE(Hot(*view, 10001, kInput10001)->IsBlinking());
    EXPECT_FALSE(Hot(*view, 10001, CHotPointKey::Picture(10002))->IsBlinking());

    // A repeated start is one alarm; two kinds on one channel keep it blinking until both end.
    view->on_emapAlarm(7, 0, 3, 1);
    view->on_emapAlarm(7, 0, 1, 1);
    EXPECT_EQ(hall->AlarmCount(), 3);
    view->on_emapAlarm(7, 0, 3, 0);
    EXPECT_TRUE(Hot(*view, 10001, kSevenVideo0)->IsBlinking());
    view->on_emapAlarm(7, 0, 3, 0); // an end without a running alarm changes nothing
    EXPECT_EQ(hall->AlarmCount(), 2);

    // The device goes offline: every hot point of it stops on every map and the counts follow;
    // other devices keep blinking.
    view->on_emapAlarm(7, 1, 1, 1);
    view->on_emapAlarm(7, 0, -1, 0);
    EXPECT_FALSE(Hot(*view, 10001, kSevenVideo0)->IsBlinking());
    EXPECT_FALSE(Hot(*view, 10002, kSevenVideo1)->IsBlinking());
    EXPECT_TRUE(Hot(*view, 10001, kInput10001)->IsBlinking());
    EXPECT_EQ(hall->AlarmCount(), 1);
    EXPECT_EQ(yard->AlarmCount(), 0);
    EXPECT_EQ(view->CurrentScene(), hall);
}

} // namespace
