/*
 * Drives the map editor page as an operator would, on a temporary maps folder and with prompts
 * answered by script. A test first brings the folder into the state it needs and then calls
 * MakePage, since the page takes its pictures and maps from there when it is made. Answers to
 * dialogs, menus and messages are queued in m_prompts before the click that brings them up.
 * Results are checked in the page's view, in the map file it holds in memory and, after a save, in
 * a second CMapFile read from disk.
 */
#include "EmapFixture.h"

#include "core/formats/xml/XmlAttributes.h"
#include "core/lang/CInitLanguage.h"
#include "emap/edit/CEMapEditPage.h"
#include "emap/edit/CEditMapSources.h"
#include "emap/edit/CListWidgetWithDrag.h"
#include "emap/scene/CMapLabelItem.h"
#include "emap/scene/CMapScene.h"
#include "devices/tree/Tree_Item_Node.h"
#include "emap/view/CMapView.h"
#include "shell/widgets/CScriptedPrompts.h"

#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeView>

#include <memory>

using tinyxml2::XMLElement;

namespace {

// Expected texts go through the program's own translation, so the comparisons hold whichever
// language is loaded.
QString Tr(const char* key)
{
    return CInitLanguage::Instance()->Translate(QString::fromUtf8(key));
}

class MapEditPageTest : public EmapFixture {
protected:
    std::unique_ptr<CEMapEditPage> MakePage() { return std::make_unique<CEMapEditPage>(nullptr, m_maps); }
    static QToolButton* Button(CEMapEditPage& page, const char* name) { return page.findChild<QToolButton*>(name); }
    // Null when the strip has no such row or the item is of another class.
    static CMyListWidgetItem* Entry(CEMapEditPage& page, int row)
    {
        return dynamic_cast<CMyListWidgetItem*>(page.PictureStrip()->item(row));
    }
    // Fills the add-picture dialog as a person would: Browse (answered with `file`), the name,
    // the description, OK.
    void AnswerAddPicture(const QString& file, const QString& name, const QString& desc = QString())
    {
        // Both answers wait in m_prompts: the script runs when the page opens its dialog, and the
        // Browse click inside it takes the file name. So this has to be called before newMapSource
        // is clicked.
        m_prompts.AnswerOpenFileName(file);
        m_prompts.AnswerDialog([name, desc](QDialog& dialog) {
            auto& sources = dynamic_cast<CEditMapSources&>(dialog);
            sources.BrowseButton()->click();
            sources.NameEdit()->setText(name);
            sources.DescriptionEdit()->setPlainText(desc);
            sources.OkButton()->click();
        });
    }
    // Saved outside the maps folder, so a file of that name turning up inside it later shows that
    // the page made a copy.
    QString SourcePicture(const QString& name, int w, int h)
    {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(Qt::blue);
        const QString path = m_root.filePath(name);
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    }

    CScriptedPrompts m_prompts;
};

TEST_F(MapEditPageTest, NewOperatorAddsAPictureAndTheFirstSaveWritesTheFile)
{
    // SetUp creates the folder; removing it gives the state of an operator who has no maps yet.
    ASSERT_TRUE(QDir(m_maps).removeRecursively());
    auto page = MakePage();
    EXPECT_EQ(page->PictureStrip()->count(), 0);
    EXPECT_TRUE(page->View()->Scenes().isEmpty());
    EXPECT_FALSE(QDir(m_maps).exists()) << "nothing is written before Save";

    // OK without a picture or without a name keeps the dialog open with its warning.
    m_prompts.AnswerDialog([](QDialog& dialog) {
        auto& sources = dynamic_cast<CEditMapSources&>(dialog);
        // With both fields empty the path is complained about first. Once a path is typed in, the
        // second OK gets as far as the missing name; x.png need not exist for that.
        sources.OkButton()->click();
        EXPECT_FALSE(dialog.result() == QDialog::Accepted);
        sources.FilePathEdit()->setText(QStringLiteral("x.png"));
        sources.OkButton()->click();
        EXPECT_FALSE(dialog.result() == QDialog::Accepted);
    });
    Button(*page, "newMapSource")->click();
    // Collects the messages in the order they appeared and leaves out prompts of other kinds, so
    // the comparison proves both the two warnings and their order.
    QStringList warnings;
    for (const CScriptedPrompts::Prompt& prompt : m_prompts.Prompts()) {
        if (prompt.kind == CScriptedPrompts::Kind::Message)
            warnings << prompt.text;
    }
    EXPECT_EQ(warnings, QStringList({Tr("Tip.The path of picture is empty!"), Tr("Tip.The name of picture is empty!")}));
    EXPECT_FALSE(page->IsModified());

    AnswerAddPicture(SourcePicture("plan.png", 320, 240), "Plan", "first floor");
    Button(*page, "newMapSource")->click();
    ASSERT_EQ(page->PictureStrip()->count(), 1);
    XMLElement* image = Entry(*page, 0)->Element();
    // The first picture of an empty map file gets id 10001, and its file name is stored without a
    // folder.
    EXPECT_STREQ(image->Attribute("id"), "10001");
    EXPECT_STREQ(image->Attribute("image"), "plan.png");
    EXPECT_EQ(Entry(*page, 0)->toolTip(), "first floor");
    // The copy is made when the picture is added, not at Save.
    EXPECT_TRUE(QFile::exists(m_maps + "/plan.png"));
    EXPECT_TRUE(page->IsModified());

    // A file that is no picture is refused and adds nothing.
    QFile text(m_root.filePath("notes.png"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    // The name ends in .png, so the refusal has to rest on the content.
    text.write("not a picture");
    text.close();
    AnswerAddPicture(text.fileName(), "Notes");
    Button(*page, "newMapSource")->click();
    EXPECT_EQ(page->PictureStrip()->count(), 1);
    EXPECT_EQ(m_prompts.Last(CScriptedPrompts::Kind::Message).text, Tr("Tip.The file is not a picture!"));

    QSignalSpy updated(page.get(), &CEMapEditPage::sig_updateMap);
    Button(*page, "saveBtn")->click();
    EXPECT_EQ(updated.count(), 1);
    EXPECT_FALSE(page->IsModified());
    // Read from disk by a new object, so nothing the page keeps in memory can make this pass. The
    // id counter holds the last id given out: 10001 after one picture, with none spent on the
    // refused file.
    CMapFile reread(m_maps);
    ASSERT_TRUE(reread.Load());
    EXPECT_EQ(reread.GlobalId(), 10001);
    ASSERT_NE(reread.FindImage(10001), nullptr);
}

TEST_F(MapEditPageTest, PicturesOpenAsMapsOnceAndCtrlClickFollowsLinks)
{
    WriteFixture();
    auto page = MakePage();
    ASSERT_EQ(page->PictureStrip()->count(), 2); // Evil's picture lies outside: not listed
    page->on_mapSourceList_itemActivated(Entry(*page, 0));
    ASSERT_NE(page->View()->CurrentScene(), nullptr);
    EXPECT_EQ(page->View()->CurrentScene()->Id(), 10001);
    EXPECT_EQ(page->MapNameEdit()->text(), "Hall");
    // A second activation has to find the scene that is there; a new SCENE element would make the
    // count below 2.
    page->on_mapSourceList_itemActivated(Entry(*page, 0));
    int scenes = 0;
    // The comparison adds 1 for a matching SCENE. The fixture's SCENE without an id reads as 0 and
    // is not counted.
    for (XMLElement* s = page->File().MapInfo()->FirstChildElement("SCENE"); s; s = s->NextSiblingElement("SCENE"))
        scenes += XmlReadNumberOr0<int>(s, "id") == 10001;
    EXPECT_EQ(scenes, 1);
    EXPECT_FALSE(page->IsModified()) << "opening a map changes nothing yet";

    CMapLabelItem* link = page->View()->CurrentScene()->Item(CHotPointKey::Picture(10002));
    ASSERT_NE(link, nullptr);
    page->mapItemClicked(link); // without Ctrl: nothing
    EXPECT_EQ(page->View()->CurrentScene()->Id(), 10001);
    // Ctrl is held through key events sent to the page. The release after the click keeps it from
    // staying down for what follows.
    QTest::keyPress(page.get(), Qt::Key_Control);
    page->mapItemClicked(link);
    QTest::keyRelease(page.get(), Qt::Key_Control);
    EXPECT_EQ(page->View()->CurrentScene()->Id(), 10002);
    EXPECT_EQ(page->MapNameEdit()->text(), "Yard");
}

// The row of the page's own device tree that carries this channel node.
QModelIndex FindChannelRow(QAbstractItemModel* model, int device, int channel, int kind, const QModelIndex& parent = {})
{
    // Depth first: a row is tested, then everything below it, then the next row. Rows that carry
    // no node are still searched below. The kind is compared as well, because video channel 1 and
    // alarm input 1 of a device share both numbers.
    for (int row = 0; row < model->rowCount(parent); ++row) {
        const QModelIndex index = model->index(row, 0, parent);
        const std::optional<Tree_Item_Node> node = TreeNodeOf(index);
        if (node && node->nType == TREE_NODE_CHANNEL && node->lDevID == device && node->nChannel == channel && node->nKind == kind)
            return index;
        const QModelIndex below = FindChannelRow(model, device, channel, kind, index);
        if (below.isValid())
            return below;
    }
    // An invalid index means not found, so callers check isValid before they use the row.
    return {};
}

TEST_F(MapEditPageTest, ChannelsDraggedFromThePagesDeviceTreeBecomeHotPoints)
{
    // Stored before the page is made, so that its device tree lists the device.
    const int gate = StoreDevice("Gate");
    WriteFixture();
    auto page = MakePage();
    page->on_mapSourceList_itemActivated(Entry(*page, 1)); // Yard
    QAbstractItemModel* model = page->DeviceTree()->model();
    EXPECT_FALSE(page->DeviceTree()->isHeaderHidden());
    EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), Tr("Emap.Devices"));
    // Kind 1 is the video channel and kind 0 the alarm input, the same values as channelType in
    // map.info.
    const QModelIndex video = FindChannelRow(model, gate, 1, 1);
    const QModelIndex input = FindChannelRow(model, gate, 1, 0);
    ASSERT_TRUE(video.isValid());
    ASSERT_TRUE(input.isValid());
    // mimeData returns a new object that the caller owns, hence the unique_ptr.
    std::unique_ptr<QMimeData> data(model->mimeData({video, input}));
    // Drop returns the number of hot points it made, here one for each of the two dragged rows.
    EXPECT_EQ(page->View()->Drop(page->DeviceTree(), data.get(), QPoint(20, 30)), 2);
    EXPECT_TRUE(page->IsModified());
    // Channels count from 0 inside and from 1 on screen, so channel 1 is labelled 2.
    EXPECT_EQ(page->View()->CurrentScene()->Item(CHotPointKey::Channel(gate, 1, 1))->Text(), "Gate:2");
    EXPECT_NE(page->View()->CurrentScene()->Item(CHotPointKey::Channel(gate, 0, 1)), nullptr);
    // Saved and read back, the hot points are in the file.
    Button(*page, "saveBtn")->click();
    CMapFile reread(m_maps);
    ASSERT_TRUE(reread.Load());
    int placed = 0;
    // Yard already holds a hot point of device 7 from the fixture; comparing with gate leaves it
    // out of the count.
    for (XMLElement* e = reread.FindScene(10002)->FirstChildElement("IDEV"); e; e = e->NextSiblingElement("IDEV"))
        placed += XmlReadNumberOr0<int>(e, "id") == gate;
    EXPECT_EQ(placed, 2);
}

TEST_F(MapEditPageTest, RemovingALinkedPictureMarksTheChangeAndItsLinksAskBeforeGoing)
{
    WriteFixture();
    auto page = MakePage();
    page->PictureStrip()->setCurrentRow(1); // Yard
    m_prompts.AnswerMenu(Tr("remove it"));
    page->listItemRclicked(Entry(*page, 1));
    EXPECT_EQ(page->PictureStrip()->count(), 1);
    // The picture entry, its SCENE element and the scene in the view go together. Hall's link to
    // the picture stays behind, and the second half of the test depends on that.
    EXPECT_EQ(page->File().FindImage(10002), nullptr);
    EXPECT_EQ(page->File().FindScene(10002), nullptr);
    EXPECT_EQ(page->View()->Scene(10002), nullptr);
    EXPECT_TRUE(QFile::exists(m_maps + "/yard.png")) << "the picture file stays";
    EXPECT_TRUE(page->IsModified());

    page->on_mapSourceList_itemActivated(Entry(*page, 0)); // Hall, which links to Yard
    CMapLabelItem* link = page->View()->CurrentScene()->Item(CHotPointKey::Picture(10002));
    ASSERT_NE(link, nullptr);
    QTest::keyPress(page.get(), Qt::Key_Control);
    // Cancel must leave the dead link on the map, so that the same item can be clicked again with
    // the other answer.
    m_prompts.AnswerMessage(QMessageBox::Cancel);
    page->mapItemClicked(link);
    EXPECT_EQ(m_prompts.Last(CScriptedPrompts::Kind::Message).text, Tr("Tip.Map source error!"));
    EXPECT_NE(page->View()->CurrentScene()->Item(CHotPointKey::Picture(10002)), nullptr);
    // OK takes the link out of the view and out of the XML. The link pointer must not be used
    // after this click.
    m_prompts.AnswerMessage(QMessageBox::Ok);
    page->mapItemClicked(link);
    QTest::keyRelease(page.get(), Qt::Key_Control);
    EXPECT_EQ(page->View()->CurrentScene()->Item(CHotPointKey::Picture(10002)), nullptr);
    EXPECT_EQ(page->View()->CurrentScene()->SceneElement()->FirstChildElement("IIMG"), nullptr);
    // No event loop runs here, so objects handed to deleteLater are deleted by this call, while
    // the page still exists.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(MapEditPageTest, LeaveQuestionKeepsUnsavedChangesOnCancelAndFailedSavesAreReported)
{
    WriteFixture();
    auto page = MakePage();
    page->on_mapSourceList_itemActivated(Entry(*page, 0));
    Button(*page, "clearBtn")->click();
    EXPECT_TRUE(page->IsModified());
    EXPECT_EQ(page->View()->CurrentScene()->Items().size(), 0);

    page->onShowWaringMesaage(); // unanswered: Cancel
    EXPECT_EQ(m_prompts.Last(CScriptedPrompts::Kind::Message).text,
              Tr("Tip.The map setting has changed,do you want to save now?"));
    EXPECT_TRUE(page->IsModified());
    // No answer is queued this time either. The count of 2 shows that a cancelled question is not
    // remembered as settled.
    page->onShowWaringMesaage();
    EXPECT_EQ(m_prompts.Count(CScriptedPrompts::Kind::Message), 2) << "leaving again asks again";

    // map.info cannot be written (a folder stands in its place): reported, still modified.
    ASSERT_TRUE(QFile::remove(m_maps + "/map.info"));
    ASSERT_TRUE(QDir(m_maps).mkdir("map.info"));
    QSignalSpy updated(page.get(), &CEMapEditPage::sig_updateMap);
    // This answers the question whether to save. The failure is reported within the same call,
    // which makes it the last message.
    m_prompts.AnswerMessage(QMessageBox::Ok);
    page->onShowWaringMesaage();
    EXPECT_EQ(m_prompts.Last(CScriptedPrompts::Kind::Message).text, Tr("Tip.Saving the maps failed!"));
    EXPECT_TRUE(page->IsModified());
    EXPECT_EQ(updated.count(), 0);

    // With the folder out of the way the same changes can be saved. The spy has watched both
    // attempts, so its count of 1 belongs to this one.
    ASSERT_TRUE(QDir(m_maps + "/map.info").removeRecursively());
    m_prompts.AnswerMessage(QMessageBox::Ok);
    page->onShowWaringMesaage();
    EXPECT_FALSE(page->IsModified());
    EXPECT_EQ(updated.count(), 1);
    // The count is taken after the good save, so one more question would show as a difference.
    const int asked = m_prompts.Count(CScriptedPrompts::Kind::Message);
    page->onShowWaringMesaage();
    EXPECT_EQ(m_prompts.Count(CScriptedPrompts::Kind::Message), asked) << "nothing changed: no question";
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(MapEditPageTest, RecoverBringsBackTheFileAndKeepsTheShownMap)
{
    WriteFixture();
    auto page = MakePage();
    Button(*page, "backBtn")->click(); // no map shown: nothing
    EXPECT_FALSE(page->IsModified());
    page->on_mapSourceList_itemActivated(Entry(*page, 0));
    CMapLabelItem* seven = page->View()->CurrentScene()->Item(CHotPointKey::Channel(7, 1, 0));
    ASSERT_NE(seven, nullptr);
    // Item and XML element are both moved by hand, which the page does not notice by itself;
    // onMapChanged then reports the edit.
    seven->setPos(300, 200);
    XmlWriteInt(seven->GetElement(), "posx", 300);
    page->onMapChanged();
    ASSERT_TRUE(page->IsModified());
    // Goes back to what map.info holds. The item is looked up again below instead of using seven,
    // and stands at 10, 20 as in the fixture, not at 300, 200.
    Button(*page, "backBtn")->click();
    ASSERT_NE(page->View()->CurrentScene(), nullptr);
    EXPECT_EQ(page->View()->CurrentScene()->Id(), 10001);
    EXPECT_EQ(page->View()->CurrentScene()->Item(CHotPointKey::Channel(7, 1, 0))->pos(), QPointF(10, 20));
    EXPECT_FALSE(page->IsModified());
    // Still 2: the strip is filled afresh, not added to.
    EXPECT_EQ(page->PictureStrip()->count(), 2);
}

} // namespace
