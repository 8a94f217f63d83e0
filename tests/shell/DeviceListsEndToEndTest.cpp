// End to end against devsim: a DVR added on the Device Management page by clicks shows up at
// once in every list of devices the operator has open (the Monitor tree, the alarm-linkage tree,
// the tour editor, the storage plan, the alarm-log search, the TV-wall sources and the map
// editor's sources); once it is logged in each lists its channels by the name the Monitor tree
// shows; a rename and a delete are followed the same way, without a restart.

#include "alarms/link/CAlarmLinkagePage.h"
#include "alarms/notice/CAlarmNoticeWidget.h"
#include "devices/manage/CDeviceAddPage.h"
#include "devices/manage/CDeviceManagePage.h"
#include "emap/edit/CEMapEditPage.h"
#include "engine/sdk/CSdkManager.h"
#include "liveview/page/CLiveMonitorPage.h"
#include "liveview/tour/CMonitorPlanWidget.h"
#include "liveview/tree/CDeviceTreeWidget.h"
#include "settings/business/CBusManagePage.h"
#include "settings/storage/CStorePlanPage.h"
#include "settings/tvwall/CTVWallOption.h"
#include "devices/tree/CMyDeviceListModeModel.h"
#include "shell/CMainWidget.h"
#include "shell/widgets/CMyFilterTreeView.h"
#include "shell/widgets/CMyToolBox.h"
#include "shell/widgets/CScriptedPrompts.h"
#include "tests/support/SimulatedDvr.h"
#include "tests/support/TestStore.h"
#include "tests/support/TestWait.h"
#include "tools/devsim/core/CDeviceSimulator.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace {

constexpr int kWaitMs = testwait::kLongWaitMs;
constexpr int kChannels = 4;
const QStringList kChannelNames = {"CH01", "CH02", "CH03", "CH04"};  // what the simulated DVR calls them

std::optional<QModelIndex> FindRow(const QAbstractItemModel* model, const QModelIndex& parent, const QString& text)
{
    for (int row = 0; row < model->rowCount(parent); ++row) {
        const QModelIndex index = model->index(row, 0, parent);
        if (index.data().toString() == text)
            return index;
        if (auto deeper = FindRow(model, index, text))
            return deeper;
    }
    return std::nullopt;
}

// The rows under the row named `device` in `model`: null when the model does not list the device.
std::optional<QStringList> ListedIn(const QAbstractItemModel* model, const QString& device)
{
    const auto row = FindRow(model, QModelIndex(), device);
    if (!row)
        return std::nullopt;
    QStringList children;
    for (int r = 0; r < model->rowCount(*row); ++r)
        children << model->index(r, 0, *row).data().toString();
    return children;
}

// The same in the item views of `root` (root included): null when no view lists the device.
std::optional<QStringList> Listed(QWidget* root, const QString& device)
{
    // The TV wall's option panel shows one of its two lists at a time: the sources are its
    // encoder list, shown or not.
    if (auto* wall = qobject_cast<CTVWallOption*>(root))
        return ListedIn(wall->encoderModel(), device);
    QList<QAbstractItemView*> views = root->findChildren<QAbstractItemView*>();
    if (auto* self = qobject_cast<QAbstractItemView*>(root))
        views.prepend(self);
    for (QAbstractItemView* view : views) {
        const QAbstractItemModel* model = view->model();
        if (!model)
            continue;
        if (auto children = ListedIn(model, device))
            return children;
    }
    return std::nullopt;
}

class DeviceListsEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(AddSimulatedDvr(simulator, "dvr-follow", "127.0.4.37", kChannels, {"admin", "follow-test"}));
        ASSERT_TRUE(dir.Open(QStringLiteral("admin"), TestStore::KeyFrom::Installation));
        CSdkManager::SetWarningPresenter([](const QString&, const QString&) {});

        CDataManager* store = dir.Store();
        store->LoadAll();
        // The administrator manages decoders only with that right: the TV wall is one of the lists.
        store->GetUserInfo()->UserPower |= 1 << RIGHT_DECODE_MANAGE;
        CSdkManager::Adopt(std::make_unique<CSdkManager>(qEnvironmentVariable("ORVANE_RUN_DIR") + QStringLiteral("/bin")));
        main = std::make_unique<CMainWidget>(nullptr);
        main->resize(1200, 800);
        main->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get()));
        OpenEveryList();
    }
    void TearDown() override
    {
        main.reset();
        CSdkManager::SetWarningPresenter(nullptr);
        dir.Close();
    }

    // The operator has every page with a device list open before the device is added.
    void OpenEveryList()
    {
        auto* live = qobject_cast<CLiveMonitorPage*>(main->Page(MAIN_TAB_MONITOR));
        ASSERT_NE(live, nullptr);
        monitorTree = live->Tree()->findChild<QTreeWidget*>(QStringLiteral("m_devTreeView"));
        ASSERT_NE(monitorTree, nullptr);
        notices = main->findChild<CAlarmNoticeWidget*>();
        ASSERT_NE(notices, nullptr);

        QTest::mouseClick(main->TabButton(MAIN_TAB_BUSINESS), Qt::LeftButton);
        auto* business = qobject_cast<CBusManagePage*>(main->Page(MAIN_TAB_BUSINESS));
        ASSERT_NE(business, nullptr);
        for (int index = 0; business->SectionAt(index) >= 0; ++index) {
            business->ToolBox()->setCurrentItem(index);
            QCoreApplication::processEvents();
        }
        ASSERT_NE(business->StoragePage(), nullptr);
        ASSERT_NE(business->TourEditor(), nullptr);
        ASSERT_NE(business->EMapEditor(), nullptr);
        ASSERT_NE(business->AlarmLinkEditor(), nullptr);
        auto* wall = business->findChild<CTVWallOption*>();
        ASSERT_NE(wall, nullptr);
        lists = {
            {"Monitor tree", monitorTree},
            {"alarm-linkage tree", business->AlarmLinkEditor()},
            {"tour editor", business->TourEditor()},
            {"storage plan", business->StoragePage()->DeviceTree()},
            {"TV-wall sources", wall},
            {"map editor sources", qobject_cast<CEMapEditPage*>(business->EMapEditor())->DeviceTree()},
        };

        QTest::mouseClick(main->TabButton(MAIN_TAB_DEVICE), Qt::LeftButton);
        auto* devices = qobject_cast<CDeviceManagePage*>(main->Page(MAIN_TAB_DEVICE));
        ASSERT_NE(devices, nullptr);
        editor = devices->Editor();
    }

    void Click(QToolButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
    void Type(QLineEdit* edit, const QString& text)
    {
        edit->clear();
        QTest::keyClicks(edit, text);
    }
    void ClickDeviceRow(int id)
    {
        QTableWidget* table = editor->m_tableWidget;
        for (int row = 0; row < table->rowCount(); ++row) {
            if (table->item(row, 0)->data(Qt::WhatsThisRole).toInt() == id) {
                QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualItemRect(table->item(row, 0)).center());
                return;
            }
        }
        ADD_FAILURE() << "no row for device " << id;
    }
    // The tree's double click on the device item: logs a logged-out device in, a logged-in one out.
    void DoubleClickInMonitorTree(const QString& device)
    {
        const QList<QTreeWidgetItem*> found = monitorTree->findItems(device, Qt::MatchExactly | Qt::MatchRecursive);
        ASSERT_EQ(found.size(), 1);
        emit monitorTree->itemDoubleClicked(found.front(), 0);
    }
    bool InSearchBox(const QString& device) const { return notices->DeviceCombo()->findText(device) >= 0; }
    // Every list shows the device (and, when given, exactly these first channel rows).
    void ExpectEveryListShows(const QString& device, const QStringList& channels = {})
    {
        for (const auto& [what, root] : lists) {
            SCOPED_TRACE(what);
            const std::optional<QStringList> rows = Listed(root, device);
            ASSERT_TRUE(rows.has_value());
            if (!channels.isEmpty()) {
                EXPECT_EQ(rows->mid(0, channels.size()), channels);
            }
        }
        EXPECT_TRUE(InSearchBox(device)) << "alarm-log search";
    }
    void ExpectNoListShows(const QString& device)
    {
        for (const auto& [what, root] : lists)
            EXPECT_FALSE(Listed(root, device).has_value()) << what;
        EXPECT_FALSE(InSearchBox(device)) << "alarm-log search";
    }

    TestStore dir;
    devsim::CDeviceSimulator simulator;
    CScriptedPrompts prompts;
    std::unique_ptr<CMainWidget> main;
    CDeviceAddPage* editor = nullptr;
    QTreeWidget* monitorTree = nullptr;
    CAlarmNoticeWidget* notices = nullptr;
    std::map<std::string, QWidget*> lists;
};

TEST_F(DeviceListsEndToEnd, AddedRenamedAndDeletedDeviceIsFollowedByEveryOpenList)
{
    CDataManager* store = CDataManager::Instance();
    ExpectNoListShows(QStringLiteral("yard dvr"));

    // Added by clicks: every list has it as soon as the page is done, with no channel known yet.
    // (The run tree has no backup program; the start's warning about it is not this test's.)
    const int messages = prompts.Count(CScriptedPrompts::Kind::Message);
    Click(editor->m_btnAdd);
    const int model = editor->m_cmbDevModel->findData(0);  // the maker's own family, as devsim serves it
    ASSERT_GE(model, 0);
    editor->m_cmbDevModel->setCurrentIndex(model);
    emit editor->m_cmbDevModel->activated(model);
    Type(editor->m_devName, QStringLiteral("yard dvr"));
    Type(editor->m_devIp, QStringLiteral("127.0.4.37"));
    Type(editor->m_devPort, QString::number(simulator.Port("dvr-follow")));
    Type(editor->m_userName, QStringLiteral("admin"));
    Type(editor->m_passWord, QStringLiteral("follow-test"));
    Click(editor->m_btnReset);
    ASSERT_EQ(prompts.Count(CScriptedPrompts::Kind::Message), messages) << prompts.Last(CScriptedPrompts::Kind::Message).text.toStdString();
    const CDataManager::DevicePtr added = store->GetDeviceByName("yard dvr");
    ASSERT_TRUE(added);
    const int id = added->ID;
    ExpectEveryListShows(QStringLiteral("yard dvr"));

    // Logged in from the Monitor tree: the login learns the channels and their names, and every
    // list shows them under the names the Monitor tree gives them.
    QTest::mouseClick(main->TabButton(MAIN_TAB_MONITOR), Qt::LeftButton);
    DoubleClickInMonitorTree(QStringLiteral("yard dvr"));
    const bool listed = testwait::SpinUntil([&] {
        for (const auto& [what, root] : lists) {
            const auto rows = Listed(root, QStringLiteral("yard dvr"));
            if (!rows || rows->mid(0, kChannels) != kChannelNames)
                return false;
        }
        return true;
    }, kWaitMs);
    ExpectEveryListShows(QStringLiteral("yard dvr"), kChannelNames);
    ASSERT_TRUE(listed);
    notices->DeviceCombo()->setCurrentIndex(notices->DeviceCombo()->findText(QStringLiteral("yard dvr")));
    emit notices->DeviceCombo()->activated(notices->DeviceCombo()->currentIndex());
    EXPECT_GT(notices->ChannelCombo()->count(), 0) << "the alarm-log search offers the device's channels";

    // Logged out again, then renamed on the device page.
    DoubleClickInMonitorTree(QStringLiteral("yard dvr"));
    ASSERT_TRUE(testwait::SpinUntil([&] { return store->GetDeviceState(id) != DEVICE_STATE_LOGGED_IN; }, kWaitMs));
    QTest::mouseClick(main->TabButton(MAIN_TAB_DEVICE), Qt::LeftButton);
    ClickDeviceRow(id);
    Click(editor->m_btnEdit);
    Type(editor->m_devName, QStringLiteral("gate dvr"));
    Click(editor->m_btnReset);
    ASSERT_EQ(prompts.Count(CScriptedPrompts::Kind::Message), messages) << prompts.Last(CScriptedPrompts::Kind::Message).text.toStdString();
    ExpectNoListShows(QStringLiteral("yard dvr"));
    for (const auto& [what, root] : lists) {
        if (root != monitorTree) {  // the Monitor tree shows channels only while logged in
            EXPECT_EQ(Listed(root, QStringLiteral("gate dvr")).value_or(QStringList()).mid(0, kChannels), kChannelNames) << what;
        }
    }
    ExpectEveryListShows(QStringLiteral("gate dvr"));

    // Deleted: gone from every list at once.
    ClickDeviceRow(id);
    prompts.AnswerMessage(QMessageBox::Ok);
    Click(editor->m_btnDel);
    ASSERT_FALSE(store->GetDevice(id));
    ExpectNoListShows(QStringLiteral("gate dvr"));
}

}  // namespace
