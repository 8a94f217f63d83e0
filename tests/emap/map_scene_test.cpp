/*
 * Drives map scenes without a view and checks that hot points, their keys and the XML elements
 * behind them stay in step. SetUp stores a device and loads the document; Build then turns one
 * SCENE element into a CMapScene whose items work on that same document, not on a copy. Tests add,
 * remove, drag or blink items and compare the item map, the signals and the elements. Removed
 * items may be deleted late, so tests that remove some deliver the deferred deletions before they
 * end.
 */
#include "EmapFixture.h"
#include "tests/support/TestWait.h"

#include "core/formats/xml/XmlAttributes.h"
#include "emap/file/CMapFile.h"
#include "emap/scene/CMapLabelItem.h"
#include "emap/scene/CMapScene.h"

#include <QCoreApplication>
#include <QGraphicsSceneMouseEvent>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using tinyxml2::XMLElement;

class MapSceneTest : public EmapFixture {
protected:
    // The base class goes first, and the fixture has to be written before the file object loads
    // it.
    void SetUp() override
    {
        EmapFixture::SetUp();
        m_gate = StoreDevice("Gate");
        ASSERT_GT(m_gate, 0);
        WriteFixture();
        m_file = std::make_unique<CMapFile>(m_maps);
        ASSERT_TRUE(m_file->Load());
    }
    // Needs m_file loaded. The checks inside are EXPECT, since gtest's ASSERT macros only compile
    // in functions that return void.
    std::unique_ptr<CMapScene> Build(int id, bool editable)
    {
        auto scene = std::make_unique<CMapScene>(nullptr, editable);
        scene->SetId(id);
        EXPECT_NE(scene->LoadPicture(m_file->PicturePath(m_file->FindImage(id))), nullptr);
        scene->LoadItems(m_file->FindScene(id));
        return scene;
    }
    // The element belongs to the document but hangs nowhere in its tree until AddItem accepts it.
    // It has no position yet, as AddItem writes posx and posy.
    XMLElement* NewIdev(int dev, int channel, int type)
    {
        XMLElement* e = m_file->Document().NewElement("IDEV");
        XmlWriteUInt(e, "id", dev);
        XmlWriteUInt(e, "channel", channel);
        XmlWriteUInt(e, "channelType", type);
        return e;
    }
    // Sends the event straight to the scene, so positions are scene coordinates and no view or
    // zoom takes part.
    static void SendMouse(CMapScene& scene, QEvent::Type type, QPointF scenePos, Qt::MouseButton button)
    {
        QGraphicsSceneMouseEvent event(type);
        event.setScenePos(scenePos);
        event.setButton(button);
        // On release the button is no longer held, so the set of pressed buttons is empty.
        event.setButtons(type == QEvent::GraphicsSceneMouseRelease ? Qt::NoButton : Qt::MouseButtons(button));
        QCoreApplication::sendEvent(&scene, &event);
    }

    // Scenes point into this document. As a member it outlives the scenes, which are locals of the
    // test bodies.
    std::unique_ptr<CMapFile> m_file;
    int m_gate = 0;
};

TEST_F(MapSceneTest, LoadedMapRegistersHotPointsUnderStructuredKeys)
{
    auto scene = Build(10001, false);
    // The picture is 400 by 300 with a margin of 500 on each side: 400 + 2 * 500 = 1400 and 300 +
    // 2 * 500 = 1300.
    EXPECT_EQ(scene->sceneRect(), QRectF(-500, -500, 1400, 1300));
    HotPointMap& items = scene->Items();
    // Three IDEV elements and one IIMG; the NOTE in the scene is not a hot point.
    ASSERT_EQ(items.size(), 4);
    CMapLabelItem* video = scene->Item(CHotPointKey::Channel(m_gate, 1, 0));
    EXPECT_EQ(video, nullptr); // Gate is not on this map; device 7 is
    CMapLabelItem* seven = scene->Item(CHotPointKey::Channel(7, 1, 0));
    ASSERT_NE(seven, nullptr);
    EXPECT_EQ(seven->pos(), QPointF(10, 20));
    EXPECT_EQ(seven->Text(), "7:1"); // no device 7 in the store: its id stands in
    CMapLabelItem* input = scene->Item(CHotPointKey::Channel(10001, 0, 0));
    CMapLabelItem* link = scene->Item(CHotPointKey::Picture(10002));
    ASSERT_NE(input, nullptr);
    ASSERT_NE(link, nullptr);
    EXPECT_NE(input, link);
    EXPECT_TRUE(input->Text().startsWith("10001:"));
    EXPECT_TRUE(input->Text().endsWith("1"));
    EXPECT_TRUE(link->Text().endsWith(":Yard"));
    EXPECT_EQ(link->pos(), QPointF(-5, 50));
    // Missing channelType: a video channel; missing posy: 0.
    CMapLabelItem* untyped = scene->Item(CHotPointKey::Channel(8, 1, 2));
    ASSERT_NE(untyped, nullptr);
    EXPECT_EQ(untyped->pos(), QPointF(60, 0));
    // Labels count channels from one, so channel 2 reads as 3.
    EXPECT_EQ(untyped->Text(), "8:3");
    // Hot points ignore the zoom.
    EXPECT_TRUE(seven->flags() & QGraphicsItem::ItemIgnoresTransformations);
}

TEST_F(MapSceneTest, LabelsNameTheStoredDevice)
{
    // Built without Build, so no picture is loaded: items and labels do not depend on one.
    auto scene = std::make_unique<CMapScene>(nullptr, true);
    scene->SetId(10002);
    scene->LoadItems(m_file->FindScene(10002));
    // NewIdev takes the channel before the type, while the key takes the type first. Channel 3 of
    // type 1 is therefore looked up as (m_gate, 1, 3) and labelled "Gate:4".
    ASSERT_TRUE(scene->AddItem(NewIdev(m_gate, 3, 1), 5, 5));
    ASSERT_TRUE(scene->AddItem(NewIdev(m_gate, 0, 0), 6, 6));
    EXPECT_EQ(scene->Item(CHotPointKey::Channel(m_gate, 1, 3))->Text(), "Gate:4");
    const QString input = scene->Item(CHotPointKey::Channel(m_gate, 0, 0))->Text();
    // An input's label has further text before the number, so it cannot be mistaken for video
    // channel 0, "Gate:1".
    EXPECT_TRUE(input.startsWith("Gate:") && input.endsWith("1") && input != "Gate:1") << input.toStdString();
}

TEST_F(MapSceneTest, DropsPlaceEachChannelAndPictureOncePerMap)
{
    auto hall = Build(10001, true);
    // Created after Build, so the count covers only the drops below.
    QSignalSpy updates(hall.get(), &CMapScene::updateItems);
    XMLElement* drop = NewIdev(m_gate, 1, 1);
    ASSERT_TRUE(hall->AddItem(drop, 12, -3));
    // An accepted IDEV is itself hung into the SCENE, at the end, rather than copied.
    EXPECT_EQ(drop->Parent(), hall->SceneElement());
    EXPECT_EQ(drop, hall->SceneElement()->LastChildElement());
    EXPECT_STREQ(drop->Attribute("posx"), "12");
    EXPECT_STREQ(drop->Attribute("posy"), "-3");
    EXPECT_EQ(updates.count(), 1);

    XMLElement* again = NewIdev(m_gate, 1, 1);
    EXPECT_FALSE(hall->AddItem(again, 0, 0));
    // A refused element stays with the caller, who has to delete it.
    m_file->Document().DeleteNode(again);
    // Picture 10002 is already linked from the file; the map's own picture never is.
    EXPECT_FALSE(hall->AddItem(m_file->FindImage(10002), 1, 1));
    EXPECT_FALSE(hall->AddItem(m_file->FindImage(10001), 1, 1));
    EXPECT_EQ(updates.count(), 1);

    // The same channel may sit on another map; a picture link carries the picture's name.
    auto yard = Build(10002, true);
    XMLElement* other = NewIdev(m_gate, 1, 1);
    EXPECT_TRUE(yard->AddItem(other, 0, 0));
    ASSERT_TRUE(yard->AddItem(m_file->FindImage(10003), 4, 5));
    tinyxml2::XMLPrinter printer;
    yard->SceneElement()->LastChildElement()->Accept(&printer);
    // Dropping an IMG makes a new IIMG element, with id and name from the picture and the position
    // from the drop.
    EXPECT_STREQ(printer.CStr(), "<IIMG id=\"10003\" posx=\"4\" posy=\"5\" name=\"Evil\"/>\n");
    EXPECT_NE(m_file->FindImage(10003)->Parent(), nullptr); // the IMG stays in the picture list
}

TEST_F(MapSceneTest, RemovingHotPointsTakesTheirElementsOut)
{
    auto hall = Build(10001, true);
    QSignalSpy changed(hall.get(), &CMapScene::itemChanged);
    QSignalSpy updates(hall.get(), &CMapScene::updateItems);
    hall->removeItem(CHotPointKey::Channel(99, 1, 0)); // nothing there
    EXPECT_EQ(changed.count(), 0);
    // Removing an unknown key must not leave an empty entry behind, as a lookup that inserts
    // would.
    EXPECT_FALSE(hall->Items().contains(CHotPointKey::Channel(99, 1, 0)));

    hall->removeAll();
    // removeAll reports each hot point separately: four items, four signals of each kind.
    EXPECT_EQ(changed.count(), 4);
    EXPECT_EQ(updates.count(), 4);
    EXPECT_TRUE(hall->Items().isEmpty());
    EXPECT_EQ(hall->SceneElement()->FirstChildElement("IDEV"), nullptr);
    EXPECT_EQ(hall->SceneElement()->FirstChildElement("IIMG"), nullptr);
    EXPECT_NE(hall->SceneElement()->FirstChildElement("NOTE"), nullptr);
    // No event loop runs here, so pending deletions are delivered by hand while the scene still
    // exists.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(MapSceneTest, EditableHotPointsMoveAndCloseReadOnlyOnesDoNot)
{
    for (bool editable : {true, false}) {
        SCOPED_TRACE(editable);
        WriteFixture();
        // Loading again undoes the changes of the first pass. That pass's scene is already
        // destroyed, so no item is left holding an element of the old tree.
        ASSERT_TRUE(m_file->Load());
        auto hall = Build(10001, editable);
        CMapLabelItem* seven = hall->Item(CHotPointKey::Channel(7, 1, 0));
        QSignalSpy moved(seven, &CMapLabelItem::itemMoved);
        QSignalSpy clicked(hall.get(), qOverload<void*>(&CMapScene::itemClicked));
        // The press lands 2 right of and 2 above the hot point's position. The item keeps that
        // distance while dragged: a move of 30 takes it from (10, 20) to (40, 20), not to the
        // cursor.
        SendMouse(*hall, QEvent::GraphicsSceneMousePress, QPointF(12, 18), Qt::LeftButton);
        SendMouse(*hall, QEvent::GraphicsSceneMouseMove, QPointF(42, 18), Qt::LeftButton);
        SendMouse(*hall, QEvent::GraphicsSceneMouseRelease, QPointF(42, 18), Qt::LeftButton);
        // A click is reported in both modes; only moving depends on editable.
        EXPECT_EQ(clicked.count(), 1);
        EXPECT_EQ(seven->pos(), editable ? QPointF(40, 20) : QPointF(10, 20));
        EXPECT_STREQ(seven->GetElement()->Attribute("posx"), editable ? "40" : "10");
        EXPECT_EQ(moved.count(), editable ? 1 : 0);

        // A press on the close icon removes the hot point only in an editable map.
        const QPointF close = seven->mapToScene(seven->CloseRect().center());
        if (editable) {
            EXPECT_FALSE(seven->CloseRect().isEmpty());
            seven->setAcceptHoverEvents(false);
            QGraphicsSceneMouseEvent press(QEvent::GraphicsSceneMousePress);
            // The event goes directly to the item, past the scene's hit test, so it carries item
            // coordinates instead of a scene position.
            press.setPos(seven->CloseRect().center());
            press.setButton(Qt::LeftButton);
            QSignalSpy removed(seven, &CMapLabelItem::itemRmoved);
            hall->sendEvent(seven, &press);
            EXPECT_EQ(removed.count(), 1);
            EXPECT_FALSE(hall->Items().contains(CHotPointKey::Channel(7, 1, 0)));
            // This may delete the item, so seven must not be used after it.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        } else {
            // With an empty rectangle there is no spot to press.
            EXPECT_TRUE(seven->CloseRect().isEmpty());
            Q_UNUSED(close);
        }
    }
}

TEST_F(MapSceneTest, AlarmBlinkStartsAndStopsTheOneHotPoint)
{
    auto hall = Build(10001, false);
    CMapLabelItem* seven = hall->Item(CHotPointKey::Channel(7, 1, 0));
    CMapLabelItem* input = hall->Item(CHotPointKey::Channel(10001, 0, 0));
    seven->start();
    seven->start(); // one timer only
    EXPECT_TRUE(seven->IsBlinking());
    EXPECT_FALSE(input->IsBlinking());
    EXPECT_EQ(seven->TextColor(), Qt::white);
    // The colours change on a timer, so the test waits for each colour to appear instead of for a
    // fixed time. Yellow and green must both turn up.
    ASSERT_TRUE(testwait::SpinUntil([&] { return seven->TextColor() == Qt::yellow; }, 10000))
        << seven->TextColor();
    ASSERT_TRUE(testwait::SpinUntil([&] { return seven->TextColor() == Qt::green; }, 10000))
        << seven->TextColor();
    EXPECT_EQ(input->TextColor(), Qt::white);
    seven->stop();
    EXPECT_FALSE(seven->IsBlinking());
    // Stopping restores white, whatever colour the blink had reached.
    EXPECT_EQ(seven->TextColor(), Qt::white);
    // Removing a blinking hot point ends its timer with it.
    input->start();
    // Removed without stop, while the blink is still running. The pointer is not valid once the
    // deferred deletion has run.
    hall->removeItem(input->Key());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
