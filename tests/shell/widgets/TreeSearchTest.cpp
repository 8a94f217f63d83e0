/*
 * Checks the filtering tree view, its proxy model, the draggable tree widget and the conversion of
 * node records into TreeEntry values. The filter tests share the tree that FillTree builds and
 * mostly compare what is left of it, either flattened by Visible or by row counts. The mouse tests
 * lay the widget out first, take positions from the item rectangles and send events to the
 * viewport. Drags are caught in RecordingTree, so no real drag loop runs.
 */
#include "WidgetTestSupport.h"

#include "shell/widgets/CMyFilterProxyModel.h"
#include "shell/widgets/CMyFilterTreeView.h"
#include "shell/widgets/QMyTreeWidget.h"
#include "shell/widgets/TreeEntry.h"

#include <QDrag>
#include <QLineEdit>
#include <QMimeData>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdint>

// The device tree's node record, laid out as that library keeps it (kind, device id, channel,
// group kind, address text, item).
struct Tree_Item_Node {
    int32_t nType;
    int32_t lDevID;
    // Zero-based, one below the number in the row's text: "Channel 1" carries 0 and "Channel 3"
    // carries 2.
    int32_t nChannel;
    int32_t nKind;
    char szDevAddress[64];
    void* pItem;
};
// Lets the record travel inside a QVariant as a type of its own. The macro has to stand at global
// scope, which is why it comes before the unnamed namespace.
Q_DECLARE_METATYPE(Tree_Item_Node)

namespace {

// The returned item has no owner yet; the caller must append it to a parent item or a model, which
// then deletes it.
QStandardItem* Node(const QString& text, int type, int deviceId = 0, int channel = 0)
{
    auto* item = new QStandardItem(text);
    // The empty braces zero the whole address text; kind stays 0 and the item pointer null, since
    // the filter tests need only type and ids.
    Tree_Item_Node node{type, deviceId, channel, 0, {}, nullptr};
    item->setData(QVariant::fromValue(node), kTreeNodeRole);
    return item;
}

// Encoders: "Gate 192.168.1.10" (2 channels), "Lobby 10.0.0.5" (1), "192x168 yard" (1);
// an empty group "Decoders".
void FillTree(QStandardItemModel& model)
{
    auto* encoders = Node(QStringLiteral("Encoders"), TreeEntryGroup);
    const struct {
        const char* name;
        int channels;
    } devices[] = {{"Gate 192.168.1.10", 2}, {"Lobby 10.0.0.5", 1}, {"192x168 yard", 1}};
    // Device ids follow the list order from 1: Gate is 1, Lobby 2 and the yard 3. Groups keep
    // Node's default id 0.
    int id = 1;
    for (const auto& device : devices) {
        auto* row = Node(QString::fromUtf8(device.name), TreeEntryDevice, id);
        for (int c = 0; c < device.channels; ++c)
            row->appendRow(Node(QStringLiteral("Channel %1").arg(c + 1), TreeEntryChannel, id, c));
        encoders->appendRow(row);
        ++id;
    }
    model.appendRow(encoders);
    model.appendRow(Node(QStringLiteral("Decoders"), TreeEntryGroup));
}

// Flattens the tree depth first, each row's text before those of its children, so the expected
// lists read from top to bottom as in a fully expanded view. Only column 0 is followed. An invalid
// parent stands for the top level, and a row without children adds just its own name.
QStringList Visible(const QAbstractItemModel& model, const QModelIndex& parent = QModelIndex())
{
    QStringList names;
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex index = model.index(row, 0, parent);
        names << index.data().toString();
        names << Visible(model, index);
    }
    return names;
}

} // namespace

// One search text and the complete list of rows that must remain, in the order Visible returns
// them.
struct FilterCase {
    const char* pattern;
    QStringList visible;
};

class FilterProxy : public ::testing::TestWithParam<FilterCase> {};

TEST_P(FilterProxy, DevicesMatchGroupsStayChannelsGoWithTheirDevice)
{
    QStandardItemModel model;
    FillTree(model);
    // Declared after the model, so it is destroyed before the source it refers to.
    CMyFilterProxyModel proxy;
    proxy.setSourceModel(&model);
    proxy.SetPattern(QString::fromUtf8(GetParam().pattern));
    EXPECT_EQ(Visible(proxy), GetParam().visible) << GetParam().pattern;
}

// The patterns pin down the matching rules. "192.168" finds the Gate but not "192x168 yard", so
// the dot stands for itself; "GATE" finds "Gate", so case does not count; "ya*rd" still finds
// "yard", with the star covering no characters. A lone "(" must simply match no device. Both
// groups stay in each case, even when empty, and a matching device keeps its channels although
// their own texts do not match.
INSTANTIATE_TEST_SUITE_P(
    Patterns, FilterProxy,
    ::testing::Values(
        FilterCase{"", {"Encoders", "Gate 192.168.1.10", "Channel 1", "Channel 2", "Lobby 10.0.0.5",
                        "Channel 1", "192x168 yard", "Channel 1", "Decoders"}},
        FilterCase{"192.168", {"Encoders", "Gate 192.168.1.10", "Channel 1", "Channel 2", "Decoders"}},
        FilterCase{"GATE", {"Encoders", "Gate 192.168.1.10", "Channel 1", "Channel 2", "Decoders"}},
        FilterCase{"lobby", {"Encoders", "Lobby 10.0.0.5", "Channel 1", "Decoders"}},
        FilterCase{"ya*rd", {"Encoders", "192x168 yard", "Channel 1", "Decoders"}},
        FilterCase{"(", {"Encoders", "Decoders"}},
        FilterCase{"nothing", {"Encoders", "Decoders"}}));

TEST(FilterTreeView, TypingFiltersAndOpensTheTopLevel)
{
    QStandardItemModel model;
    FillTree(model);
    CMyFilterTreeView view;
    view.setModel(&model);
    view.show();
    // The view shows its filter model and not the model passed to setModel, so the indexes used
    // with the view below come from view.model().
    EXPECT_EQ(view.model(), view.FilterModel());
    // Keys arrive one by one, so the filter passes through "l", "lo" and so on; only the result
    // for the whole word is checked, which leaves Lobby as the single device.
    QTest::keyClicks(view.SearchEdit(), QStringLiteral("lobby"));
    EXPECT_TRUE(view.isExpanded(view.model()->index(0, 0)));
    EXPECT_EQ(view.model()->rowCount(view.model()->index(0, 0)), 1);
    // Emptying the box must bring back all three devices, not keep the last result.
    view.SearchEdit()->clear();
    EXPECT_EQ(view.model()->rowCount(view.model()->index(0, 0)), 3);
}

TEST(FilterTreeView, RightClickReportsTheRowUnderTheCursor)
{
    QStandardItemModel model;
    FillTree(model);
    CMyFilterTreeView view;
    view.setModel(&model);
    view.resize(300, 300);
    view.show();
    // Rows under a collapsed parent have no rectangle, so the tree must be open before a position
    // is taken from visualRect.
    view.expandAll();
    const QModelIndex a = view.model()->index(0, 0, view.model()->index(0, 0));
    const QModelIndex b = view.model()->index(1, 0, view.model()->index(0, 0));
    // The selection starts on another row, so the check below proves that the right press itself
    // moved it to b.
    view.setCurrentIndex(a);
    QSignalSpy spy(&view, &CMyFilterTreeView::rightClicked);
    const QPoint onB = view.visualRect(b).center();
    QTest::mousePress(view.viewport(), Qt::RightButton, {}, onB);
    // Counted before the release: the signal has to come with the press. The assertion also guards
    // the access to the first recorded signal.
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toModelIndex(), b);
    EXPECT_EQ(view.currentIndex(), b);
    QTest::mouseRelease(view.viewport(), Qt::RightButton, {}, onB);

    // Below the last row: nothing to act on.
    const QPoint below(5, view.viewport()->height() - 2);
    // This point is free only while the nine expanded rows are shorter than the view; a larger
    // test tree needs a taller resize. The count must stay at the 1 from the press on b.
    QTest::mousePress(view.viewport(), Qt::RightButton, {}, below);
    QTest::mouseRelease(view.viewport(), Qt::RightButton, {}, below);
    EXPECT_EQ(spy.count(), 1);
}

namespace {

// Replaces the step that would run the drag, which would otherwise block in a loop waiting for the
// mouse. What the drag carries is decoded on the spot, and data that does not decode is kept as an
// empty optional.
class RecordingTree : public QMyTreeWidget {
public:
    QList<std::optional<TreeEntry>> drags;

protected:
    void RunDrag(QDrag* drag) override
    {
        drags.append(TreeEntryFromMime(drag->mimeData()));
        // The override has to dispose of the drag itself. Deferred deletion keeps the pointer
        // valid for code that still runs after this call.
        drag->deleteLater();
    }
};

} // namespace

TEST(TreeDrag, DragCarriesIdsAndStartsOnlyPastTheDragDistance)
{
    RecordingTree tree;
    tree.resize(200, 200);
    auto* item = new QTreeWidgetItem(&tree, {QStringLiteral("Channel 3")});
    item->setData(0, kTreeNodeRole, QVariant::fromValue(Tree_Item_Node{TreeEntryChannel, 9, 2, 1, {}, nullptr}));
    tree.show();
    // Forces the layout now, so that the item's rectangle is valid before any event has been
    // processed.
    tree.doItemsLayout();
    const QPoint start = tree.visualItemRect(item).center();
    QTest::mousePress(tree.viewport(), Qt::LeftButton, {}, start);
    ASSERT_EQ(tree.currentItem(), item);
    const int distance = QApplication::startDragDistance();
    // A move names no button as its cause and lists the left one as held. With a drag distance of
    // 10 this is 9 pixels from the press, one too few.
    SendMouse(tree.viewport(), QEvent::MouseMove, start + QPoint(distance - 1, 0), Qt::NoButton, Qt::LeftButton);
    EXPECT_TRUE(tree.drags.isEmpty());
    // The distance counts from the press and not from the previous move: this is only one pixel
    // further, but 10 from the start, so the drag begins.
    SendMouse(tree.viewport(), QEvent::MouseMove, start + QPoint(distance, 0), Qt::NoButton, Qt::LeftButton);
    QTest::mouseRelease(tree.viewport(), Qt::LeftButton, {}, start + QPoint(distance, 0));
    ASSERT_EQ(tree.drags.size(), 1);
    EXPECT_EQ(tree.drags[0], (TreeEntry{TreeEntryChannel, 9, 2}));
}

TEST(TreeDrag, DropsComeOnlyFromAnotherTreeOfThisProgram)
{
    QMyTreeWidget tree;
    QMyTreeWidget other;
    QWidget stranger;
    std::unique_ptr<QMimeData> ours(MakeTreeEntryMime({TreeEntryChannel, 4, 1}));
    QMimeData text;
    // Readable as ids to a person, but not in the tree's own format, so it must be refused.
    text.setText(QStringLiteral("4:1"));
    QMimeData forged;
    // The right format name with two bytes of content: the name alone must not be enough.
    forged.setData(QString::fromLatin1(kTreeEntryMimeType), QByteArray("\x01\x02", 2));

    struct Case {
        const char* name;
        const QObject* source;
        const QMimeData* data;
        bool accepted;
    };
    // The first row is the accepted case, and each later row changes either the source or the
    // data. A null source is what Qt reports when a drag began outside the application.
    const Case cases[] = {{"another tree", &other, ours.get(), true},
                          {"itself", &tree, ours.get(), false},
                          {"another widget", &stranger, ours.get(), false},
                          {"another program", nullptr, ours.get(), false},
                          {"other data", &other, &text, false},
                          {"malformed data", &other, &forged, false}};
    for (const Case& c : cases)
        EXPECT_EQ(tree.AcceptsDrag(c.source, c.data), c.accepted) << c.name;

    // A drag from outside the program reaches the widget without a source and is refused.
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction | Qt::MoveAction, ours.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tree.viewport(), &enter);
    EXPECT_FALSE(enter.isAccepted());
    QSignalSpy dropped(&tree, &QMyTreeWidget::entryDropped);
    // Sent although the enter event was refused, so the drop handler has to make its own check and
    // emit nothing.
    QDropEvent drop(QPointF(5, 5), Qt::MoveAction, ours.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tree.viewport(), &drop);
    EXPECT_EQ(dropped.count(), 0);
}

TEST(TreeDrag, RightPressReportsTheEntry)
{
    QMyTreeWidget tree;
    tree.resize(200, 200);
    // The item carries no node record; the press must be reported all the same, with the item and
    // its column.
    auto* item = new QTreeWidgetItem(&tree, {QStringLiteral("Device")});
    tree.show();
    tree.doItemsLayout();
    QSignalSpy spy(&tree, &QMyTreeWidget::RclickDeviceTree);
    QTest::mousePress(tree.viewport(), Qt::RightButton, {}, tree.visualItemRect(item).center());
    QTest::mouseRelease(tree.viewport(), Qt::RightButton, {}, tree.visualItemRect(item).center());
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).value<QTreeWidgetItem*>(), item);
    EXPECT_EQ(spy.at(0).at(1).toInt(), 0);
}

// Only a variant that holds the record type itself converts. A 64-bit integer and an empty variant
// both give no entry, while a real record passes on its type, device id and channel unchanged.
TEST(TreeEntryData, PlainIntegersAreNeverTakenForNodes)
{
    EXPECT_FALSE(TreeEntryOf(QVariant::fromValue<qlonglong>(0x7fff0000)).has_value());
    EXPECT_FALSE(TreeEntryOf(QVariant()).has_value());
    const auto entry = TreeEntryOf(QVariant::fromValue(Tree_Item_Node{TreeEntryDevice, 3, 0, 0, {}, nullptr}));
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(*entry, (TreeEntry{TreeEntryDevice, 3, 0}));
}
