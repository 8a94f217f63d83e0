// TVWall.xml: a wall drawn, bound, saved and loaded again comes back the same; hand-edited and
// hostile files load what they can, safely; the wall's decoders reach the data store.
#include "TVWallFixture.h"

#include "settings/tvwall/CGridPanel.h"
#include "settings/tvwall/CGridPanelItem.h"
#include "settings/tvwall/CMyLabel.h"
#include "settings/tvwall/CTVWall.h"
#include "settings/tvwall/FormResizer.h"

#include <QFile>
#include <QSet>

#include <algorithm>
#include <set>
#include <QTest>
#include <QToolButton>

namespace {

// Checks the wall file from both sides: walls built in memory are saved, reloaded and compared,
// and files written as text are loaded to see what survives. The helpers work on the wall file's
// folder and place or find monitors by pixel position, without a mouse. Besides the monitors, the
// tests follow m_tvWallDecoders in the data store, which both a save and a load bring up to date.
// In the round trip the first wall is destroyed before the file is read back, so the second one
// can only learn of it through the file.
class TVWallFileTest : public TVWallFixture {
protected:
    QString Path(const char* name = "TVWall.xml") const { return m_root.filePath(QStringLiteral("User/tester/") + name); }
    void Write(const QByteArray& text, const char* name = "TVWall.xml") const
    {
        QFile f(Path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    QByteArray Read(const char* name = "TVWall.xml") const
    {
        QFile f(Path(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static CGridPanelItem* At(CTVWall& wall, QPoint topLeft)
    {
        for (CGridPanelItem* item : wall.canvas()->items().keys())
            if (item->geometry().topLeft() == topLeft)
                return item;
        return nullptr;
    }
    // Places a monitor by exact pixels, with no minimum size. Returns null when the canvas refuses
    // the rectangle, as it does for an overlap. The selection is cleared so that it does not stay
    // on the canvas for the next step.
    static CGridPanelItem* Add(CTVWall& wall, QRect rect)
    {
        wall.canvas()->setPixelSelection(rect);
        CGridPanelItem* item = wall.canvas()->addItem(false);
        wall.canvas()->clearSelection();
        return item;
    }
    // Only the ids count; the pointers stored with them are ignored, which lets a test seed an
    // entry with nullptr.
    std::set<int> Published() const
    {
        std::set<int> ids;
        for (const auto& [id, item] : m_store->m_tvWallDecoders)
            ids.insert(id);
        return ids;
    }
};

TEST_F(TVWallFileTest, AWallSavedAndLoadedAgainIsTheSame)
{
    CTVWall empty;
    ASSERT_EQ(empty.savetoXML(Path("empty.xml")), 0);
    EXPECT_EQ(Read("empty.xml"), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<TVWALL WIDTH=\"800\" HEIGHT=\"600\"/>\n");

    const int dec1 = Decoder("Dec01");
    const int dec2 = Decoder("Dec02");
    // Recorded before the drop below, since binding takes the division from the data store: b is
    // saved with four screens, a with one.
    m_store->SetDeviceState(dec2, DEVICE_STATE_LOGGED_IN);
    m_store->SetDecoderScreenNum(dec2, 4);
    {
        CTVWall wall;
        wall.wallFrame()->resize(1000, 700);
        CGridPanelItem* a = Add(wall, QRect(40, 60, 61, 61));
        // a's last pixel column is 40 + 61 - 1 = 100, where b starts: bordering monitors must pass
        // the overlap check on reload as they do here.
        CGridPanelItem* b = Add(wall, QRect(100, 60, 160, 120));
        CGridPanelItem* c = Add(wall, QRect(300, 300, 81, 81));
        ASSERT_TRUE(a && b && c);
        ASSERT_TRUE(a->bindDropped({MakeTreeNode(TREE_NODE_DEVICE, dec1, -1, 1)}));
        ASSERT_TRUE(b->bindDropped({MakeTreeNode(TREE_NODE_DEVICE, dec2, -1, 1)}));
        ASSERT_EQ(wall.savetoXML(Path()), 0);
        EXPECT_EQ(Published(), (std::set<int>{dec1, dec2}));
    }
    const QByteArray saved = Read();
    EXPECT_TRUE(saved.contains("<TVWALL WIDTH=\"1000\" HEIGHT=\"700\">"));
    EXPECT_TRUE(saved.contains("LEFT=\"300\" TOP=\"300\" WIDTH=\"81\" HEIGHT=\"81\" SCRN=\"1\" DEVID=\"0\""));

    // Emptied so that the set checked below can only come from the load.
    m_store->m_tvWallDecoders.clear();
    CTVWall again;
    ASSERT_EQ(again.loadFromXML(Path()), 0);
    EXPECT_EQ(again.wallFrame()->size(), QSize(1000, 700));
    ASSERT_EQ(again.canvas()->items().size(), 3);
    CGridPanelItem* a = At(again, {40, 60});
    CGridPanelItem* b = At(again, {100, 60});
    CGridPanelItem* c = At(again, {300, 300});
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(a->geometry(), QRect(40, 60, 61, 61));
    EXPECT_EQ(a->title()->text(), "Dec01");
    EXPECT_EQ(a->screenNum(), 1);
    EXPECT_FALSE(a->splitButton()->isEnabled()) << "not logged in";
    EXPECT_EQ(b->title()->text(), "Dec02");
    EXPECT_EQ(b->screenNum(), 4);
    EXPECT_EQ(c->title()->text(), Tr("TVWall.No Device"));
    EXPECT_EQ(again.decoderIndex().keys(), (QList<quint32>{quint32(dec1), quint32(dec2)}));
    EXPECT_EQ(Published(), (std::set<int>{dec1, dec2}));
    // Saved again: the same file, monitor for monitor.
    ASSERT_EQ(again.savetoXML(Path("again.xml")), 0);
    QByteArray a1 = saved;
    QByteArray a2 = Read("again.xml");
    // INDEX follows the order of the monitor objects in memory, which may differ per run.
    auto lines = [](QByteArray text) {
        QList<QByteArray> out;
        for (QByteArray line : text.split('\n')) {
            // Cuts the attribute with its closing quote and the space after it: in INDEX="12" the
            // closing quote is 9 characters on, so 9 + 2 = 11 characters go. The lines are sorted
            // afterwards, so the order of the monitors in the file does not count either.
            const int at = line.indexOf("INDEX=\"");
            if (at >= 0)
                line.remove(at, line.indexOf('"', at + 7) - at + 2);
            out.append(line.trimmed());
        }
        std::sort(out.begin(), out.end());
        return out;
    };
    EXPECT_EQ(lines(a1), lines(a2));
}

TEST_F(TVWallFileTest, HandEditedAndHostileFilesLoadWhatTheySafelyCan)
{
    const int dec1 = Decoder("Dec01");
    const int dec2 = Decoder("Dec02");
    const int dvr = Store("dvr", DEVICE_TYPE_DVR, 4);
    // arg fills every %1 with dec1, so two monitors claim that decoder. dec2 is claimed by the
    // overlapping monitor and by one that follows the element without DEVID, so it ends up
    // unbound.
    Write(QStringLiteral(
              "<TVWALL WIDTH=\"99999999\" HEIGHT=\"-5\">"
              "<MONITOR INDEX=\"7\" LEFT=\"0\" TOP=\"0\" WIDTH=\"100\" HEIGHT=\"100\" SCRN=\"4\" DEVID=\"%1\"/>"
              "<MONITOR INDEX=\"7\" LEFT=\"40\" TOP=\"40\" WIDTH=\"100\" HEIGHT=\"100\" SCRN=\"1\" DEVID=\"%2\"/>"
              "<MONITOR LEFT=\"200\" TOP=\"0\" WIDTH=\"100\" HEIGHT=\"100\" DEVID=\"%1\"/>"
              "<MONITOR LEFT=\"400\" TOP=\"0\" WIDTH=\"100\" HEIGHT=\"100\" DEVID=\"4242\"/>"
              "<MONITOR LEFT=\"600\" TOP=\"0\" WIDTH=\"100\" HEIGHT=\"100\" DEVID=\"%3\"/>"
              "<OTHER LEFT=\"-300\" TOP=\"900000\" WIDTH=\"2000000000\" HEIGHT=\"0\" DEVID=\"0\"/>"
              "<MONITOR LEFT=\"0\" TOP=\"300\" WIDTH=\"100\" HEIGHT=\"100\"/>"
              "<MONITOR LEFT=\"0\" TOP=\"600\" WIDTH=\"100\" HEIGHT=\"100\" DEVID=\"%2\"/>"
              "</TVWALL>")
              .arg(dec1)
              .arg(dec2)
              .arg(dvr)
              .toUtf8());
    CTVWall wall;
    // The error does not undo the load: monitors read before that element stay, and those after it
    // are not read, so nothing appears at 0, 600.
    EXPECT_EQ(wall.loadFromXML(Path()), CTVWall::MissingAttribute) << "the monitor without DEVID ends the load";
    EXPECT_EQ(wall.wallFrame()->size(), QSize(CTVWall::kMaxSide, 1)) << "sizes are clamped";
    // 0,0 kept; 40,40 overlaps it; 200,0 a second monitor of Dec01 stays unbound; 400,0 names
    // no device, 600,0 no decoder; the odd element is read as a monitor, clamped to the wall's range.
    EXPECT_EQ(wall.canvas()->items().size(), 5);
    ASSERT_TRUE(At(wall, {0, 0}));
    EXPECT_EQ(At(wall, {0, 0})->decoderId(), static_cast<ulong>(dec1));
    EXPECT_EQ(At(wall, {200, 0})->decoderId(), 0u);
    EXPECT_EQ(At(wall, {400, 0})->decoderId(), 0u);
    EXPECT_EQ(At(wall, {400, 0})->title()->text(), Tr("TVWall.No Device"));
    EXPECT_EQ(At(wall, {600, 0})->decoderId(), 0u) << "a recorder named as the decoder is not bound";
    // LEFT -300 becomes 0 and TOP 900000 becomes kMaxSide; WIDTH is cut to kMaxSide and HEIGHT 0
    // is raised to 1.
    ASSERT_TRUE(At(wall, {0, CTVWall::kMaxSide}));
    EXPECT_EQ(At(wall, {0, CTVWall::kMaxSide})->geometry().size(), QSize(CTVWall::kMaxSide, 1));
    EXPECT_EQ(wall.decoderIndex().keys(), (QList<quint32>{quint32(dec1)}))
        << "only bound decoders, each once, none with id 0";
    EXPECT_FALSE(wall.decoderIndex().contains(0));
    EXPECT_EQ(Published(), (std::set<int>{dec1})) << "what was read is published";

    // Removing a monitor that does not hold the index entry leaves the entry alone.
    wall.canvas()->removeItem(At(wall, {200, 0}));
    EXPECT_TRUE(wall.decoderIndex().contains(dec1));

    // The broken file is kept aside before the first save replaces it.
    ASSERT_EQ(wall.savetoXML(Path()), 0);
    EXPECT_TRUE(QFile::exists(Path("TVWall.xml.broken")));
}

TEST_F(TVWallFileTest, FilesThatCannotBeReadOrWrittenChangeNothingAndSaySo)
{
    const int dec1 = Decoder("Dec01");
    // A seeded entry: it must still be there after a load that could not read the file.
    m_store->m_tvWallDecoders[dec1] = nullptr;
    struct Case {
        const char* name;
        QByteArray text;  // empty: no file
        int result;
    };
    // -102 covers both a missing file and text that does not parse. These rows stand first, so the
    // seeded entry is still in place when it is checked; the later rows are valid XML and fail on
    // their content.
    const Case cases[] = {
        {"no file", QByteArray(), -102},
        {"not XML", "<TVWALL WIDTH=", -102},
        {"no TVWALL", "<WALL WIDTH=\"10\" HEIGHT=\"10\"/>", CTVWall::NoWall},
        {"no HEIGHT", "<TVWALL WIDTH=\"10\"/>", CTVWall::MissingAttribute},
    };
    for (const Case& c : cases) {
        QFile::remove(Path());
        if (!c.text.isEmpty())
            Write(c.text);
        // A new wall for each row: it starts at 800 by 600 without monitors, so other values
        // afterwards would come from the failed load.
        CTVWall wall;
        EXPECT_EQ(wall.loadFromXML(Path()), c.result) << c.name;
        EXPECT_EQ(wall.wallFrame()->size(), QSize(800, 600)) << c.name;
        EXPECT_TRUE(wall.canvas()->items().isEmpty()) << c.name;
        if (c.result == -102) {
            EXPECT_EQ(Published(), std::set<int>{dec1}) << c.name << ": the data store is not touched";
        }
    }
    // A save that cannot write says so; the decoder set is published all the same.
    CTVWall wall;
    // Publishing does not depend on the disk: this wall has no decoders, so the set must be empty
    // although the save failed.
    EXPECT_NE(wall.savetoXML(m_root.filePath("no/such/folder/TVWall.xml")), 0);
    EXPECT_TRUE(Published().empty());
    EXPECT_EQ(wall.loadFromXML(QString()), -101);
}

}  // namespace
