// The alarm-linkage section of the main window's business page: its source list and editor are
// the alarm library's, wired to each other and to the page's refresh.
#include "alarms/link/CAlarmLinkagePage.h"
#include "alarms/link/CAlarmSourceList.h"
#include "core/formats/alarmlink/CAlarmLinkConfig.h"
#include "engine/sdk/CSdkManager.h"
#include "settings/business/CBusManagePage.h"
#include "shell/CMainWidget.h"
#include "shell/widgets/CMyListItem.h"
#include "shell/widgets/CMyToolBox.h"
#include "shell/widgets/CScriptedPrompts.h"
#include "tests/support/TestStore.h"

#include <QComboBox>
#include <QDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Runs the real main window over a temporary store holding one device and one linkage source, then
// follows the wiring from outside: showing the business page must fill the source list, and
// choosing a source must bring up its editor.
TEST(AlarmPagesInTheProgram, TheBusinessPageHostsTheSourceListAndTheEditorWiredTogether)
{
    TestStore dir;
    ASSERT_TRUE(dir.Open(QStringLiteral("admin"), TestStore::KeyFrom::Installation));
    QDir(dir.path()).mkpath(QStringLiteral("bin/SDK"));
    CScriptedPrompts prompts;
    CSdkManager::SetWarningPresenter([](const QString&, const QString&) {});
    CSdkManager::Adopt(std::make_unique<CSdkManager>(dir.filePath(QStringLiteral("bin"))));
    CDataManager* store = dir.Store();
    store->LoadDevices();
    const int gate = AddTestDevice(TestDevice("Gate", "127.0.0.9").Port(0).Alarms(2).Type(0).User(""));
    // A device id must be positive; the source added below refers to the device by it.
    ASSERT_GT(gate, 0);
    // The linkage configuration belongs to the store, so it is changed under the store's lock.
    store->Lock();
    store->GetAlarmLinkConfig()->AddSource(static_cast<uint32_t>(gate), 1, 0);
    store->Unlock();
    auto main = std::make_unique<CMainWidget>(nullptr);

    main->slot_ChangePage(MAIN_TAB_BUSINESS);
    auto* page = qobject_cast<CBusManagePage*>(main->Page(MAIN_TAB_BUSINESS));
    ASSERT_NE(page, nullptr);
    int section = -1;
    // The toolbox position of a section need not equal its constant, so the first eight positions
    // are searched. Without a match section stays -1 and the assertion below stops the test.
    for (int i = 0; i < 8 && section < 0; ++i)
        if (page->SectionAt(i) == BUS_SECTION_ALARMLINK)
            section = i;
    ASSERT_GE(section, 0);
    page->ToolBox()->setCurrentItem(section);
    auto* list = page->findChild<CAlarmSourceList*>();
    auto* editor = qobject_cast<CAlarmLinkagePage*>(page->AlarmLinkEditor());
    ASSERT_TRUE(list && editor);
    ASSERT_EQ(list->Count(), 1) << "the opening refreshed the list";
    // Channels are stored from 0 and shown from 1: the source was added with channel 1 and reads
    // Channel2.
    EXPECT_EQ(list->Item(0)->Text(), QStringLiteral("Gate:Alarm.Channel2"));
    list->SetCurrentIndex(0);
    EXPECT_TRUE(editor->isVisible() || !editor->isHidden());
    EXPECT_EQ(editor->m_cmbAlarmType->count(), 3) << "the editor shows the video source";

    // The window goes before the store closes, because its pages work on the store.
    main.reset();
    CSdkManager::SetWarningPresenter(nullptr);
    dir.Close();
}

}  // namespace
