/*
 * Exercises the XML scheme of camera tours: tasks own window slots, windows own channels, and
 * projects list tasks by id with a begin time. Files are loaded, saved and loaded again to compare
 * texts and error codes, and the object model is then driven directly for ids, deletion, tour
 * order and slot counts. A scheme remembers the path given to LoadFile, and SaveFile writes there,
 * so a load comes before a save even when no file exists yet. First/next walks use a position held
 * inside the walked object.
 */
#include <gtest/gtest.h>

#include "core/formats/monitorscheme/XMLMonitorScheme.h"
#include "formats_test_util.h"

namespace {

// The window itself holds the position of this walk, so it must begin with GetFirstChannel, and
// two walks over one window cannot be nested.
std::vector<int32_t> ChannelNos(XMLWindow* window)
{
    std::vector<int32_t> nos;
    for (XMLChannel* c = window->GetFirstChannel(); c != nullptr; c = window->GetNextChannel())
        nos.push_back(c->no);
    return nos;
}

} // namespace

TEST(MonitorScheme, LoadsFixtureWithItsEdgeCases)
{
    const std::string path = TestDataPath("monitorscheme/MonitorScheme.xml");
    XMLMonitorScheme scheme;
    ASSERT_EQ(scheme.LoadFile(path.c_str()), 0) << scheme.GetLastError();
    EXPECT_EQ(scheme.GetIdCreator(), 7);
    EXPECT_STREQ(scheme.GetPath(), path.c_str());

    XMLTask* lobby = scheme.FindTask(3);
    ASSERT_NE(lobby, nullptr);
    EXPECT_STREQ(lobby->GetName(), "Lobby tour");
    EXPECT_EQ(lobby->GetWindowCount(), 4);
    ASSERT_NE(lobby->GetWindow(0), nullptr);
    EXPECT_EQ(ChannelNos(lobby->GetWindow(0)), (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(lobby->GetWindow(0)->Channels()[1]->presetPos, 2);
    EXPECT_EQ(lobby->GetWindow(0)->Channels()[0]->subStream, 1);
    // wndNO counts from 1 and GetWindow from 0, so with four windows neither 0 nor 6 has a slot;
    // both are passed over without failing the load.
    for (int i = 1; i < 4; ++i)
        EXPECT_TRUE(lobby->GetWindow(i)->Channels().empty()) << i; // wndNO 0 and 6 skipped
    EXPECT_EQ(lobby->GetWindow(4), nullptr);
    EXPECT_EQ(lobby->GetWindow(64), nullptr);
    EXPECT_EQ(lobby->GetWindow(-1), nullptr);

    XMLTask* wide = scheme.FindTask(7);
    ASSERT_NE(wide, nullptr);
    // 70 is above the 64 slots a task can have: the count is kept as read, but no window is
    // created.
    EXPECT_EQ(wide->GetWindowCount(), 70);
    EXPECT_EQ(wide->GetWindow(0), nullptr);

    ASSERT_EQ(scheme.ProjectCount(), 2u); // same name twice: both kept
    XMLProject* nights = scheme.GetFirstProject();
    ASSERT_NE(nights, nullptr);
    XMLItemTask* item = nights->GetFirstItem();
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->beginTime, 1200u);
    EXPECT_EQ(item->endTime, 0u); // never read
    ASSERT_NE(scheme.GetNextProject(), nullptr);
    EXPECT_EQ(scheme.GetNextProject(), nullptr);
}

TEST(MonitorScheme, SaveWritesBackWhatWasLoaded)
{
    ScratchDir dir;
    // Works on a copy, because SaveFile writes to the loaded path and would otherwise overwrite
    // the fixture.
    const std::string path = dir.Write("MonitorScheme.xml",
                                       ScratchDir::Read(TestDataPath("monitorscheme/MonitorScheme.xml")));
    XMLMonitorScheme scheme;
    ASSERT_EQ(scheme.LoadFile(path.c_str()), 0);
    ASSERT_EQ(scheme.SaveFile(), 0);
    const QByteArray text = ScratchDir::Read(path);
    EXPECT_TRUE(text.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    EXPECT_TRUE(text.contains("<Tasks idCreator=\"7\">"));
    EXPECT_TRUE(text.contains("<Task id=\"3\" name=\"Lobby tour\" windows=\"4\">"));
    // The count of 70 survives the save, and with no slots filled the element has no children.
    EXPECT_TRUE(text.contains("<Task id=\"7\" name=\"Too wide\" windows=\"70\"/>"));
    EXPECT_TRUE(text.contains("<ITask id=\"3\" beginTime=\"1200\" endTime=\"0\"/>"));
    EXPECT_TRUE(text.contains("<Channel id=\"12\" no=\"1\" subStream=\"0\" timeSpan=\"15\" presetPos=\"2\"/>"));
    EXPECT_EQ(text.count("<Window "), 4); // every window 1-4 of the lobby tour, empty ones included
    EXPECT_FALSE(text.contains("wndNO=\"6\""));

    XMLMonitorScheme back;
    ASSERT_EQ(back.LoadFile(path.c_str()), 0);
    // Compared with the first saved text and not with the fixture, since the first save already
    // left out the skipped windows. From then on loading and saving must change nothing.
    ASSERT_EQ(back.SaveFile(), 0);
    EXPECT_EQ(ScratchDir::Read(path), text);
}

// One input with what LoadFile returns, the error text it leaves, and how many tasks the scheme
// holds afterwards.
struct SchemeLoadCase
{
    const char* name;
    const char* xml;
    int result;
    const char* error;
    size_t tasks;
};

class MonitorSchemeLoad : public ::testing::TestWithParam<SchemeLoadCase>
{
};

TEST_P(MonitorSchemeLoad, ResultErrorAndWhatStays)
{
    const SchemeLoadCase& c = GetParam();
    ScratchDir dir;
    const std::string path = dir.Write("MonitorScheme.xml", c.xml);
    XMLMonitorScheme scheme;
    // This task shows that loading discards the old content even when it fails: the broken file
    // ends with 0 tasks, not 1.
    scheme.NewTask("before", 1);
    EXPECT_EQ(scheme.LoadFile(path.c_str()), c.result);
    EXPECT_STREQ(scheme.GetLastError(), c.error);
    EXPECT_EQ(scheme.TaskCount(), c.tasks);
}

// Reading stops at the first missing attribute and keeps what was added before it: the second task
// lacks a name, so the first remains, and a task stays although its channel is incomplete. The
// case name becomes part of the test name, so it may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, MonitorSchemeLoad,
    ::testing::Values(
        SchemeLoadCase{"Empty", "<MonitorScheme/>", 0, "", 0},
        SchemeLoadCase{"NoRoot", "<Scheme/>", -201, "Not Found Root Node", 0},
        SchemeLoadCase{"Broken", "<MonitorScheme><Tasks", -102, "Load File Failed", 0},
        SchemeLoadCase{"NoIdCreator", "<MonitorScheme><Tasks/></MonitorScheme>", -202,
                       "Not Found Attribute=[idCreator]", 0},
        SchemeLoadCase{"TaskWithoutName",
                       "<MonitorScheme><Tasks idCreator=\"2\"><Task id=\"1\" name=\"a\" windows=\"1\"/>"
                       "<Task id=\"2\" windows=\"1\"/></Tasks></MonitorScheme>",
                       -202, "Not Found Attribute=[name]", 1},
        SchemeLoadCase{"ChannelWithoutPreset",
                       "<MonitorScheme><Tasks idCreator=\"1\"><Task id=\"1\" name=\"a\" windows=\"1\">"
                       "<Window wndNO=\"1\"><Channel id=\"1\" no=\"0\" subStream=\"0\" timeSpan=\"1\"/>"
                       "</Window></Task></Tasks></MonitorScheme>",
                       -202, "Not Found Attribute=[presetPos]", 1}),
    [](const ::testing::TestParamInfo<SchemeLoadCase>& info) { return info.param.name; });

TEST(MonitorScheme, NullPathAndNoRememberedPath)
{
    XMLMonitorScheme scheme;
    EXPECT_EQ(scheme.SaveFile(), -101);
    EXPECT_STREQ(scheme.GetLastError(), "Invalid Param");
    EXPECT_EQ(scheme.LoadFile(nullptr), -101);
    EXPECT_EQ(scheme.LoadFile("/nonexistent-dir/MonitorScheme.xml"), -102);
    // The failed load has still stored its path, so this save gets past the -101 check and fails
    // on the missing folder instead.
    EXPECT_EQ(scheme.SaveFile(), -102);
    EXPECT_STREQ(scheme.GetLastError(), "Save File Failed");
}

TEST(MonitorScheme, TaskIdsAndDeletion)
{
    ScratchDir dir;
    const std::string path = dir.Path("MonitorScheme.xml");
    XMLMonitorScheme scheme;
    scheme.LoadFile(path.c_str()); // new operator: no file yet
    // The id 99 is ignored; AddTask numbers the tasks 1 and 2 itself.
    ASSERT_EQ(scheme.AddTask(std::make_unique<XMLTask>(99, "first", 4)), 0);
    ASSERT_EQ(scheme.AddTask(std::make_unique<XMLTask>(99, "second", 1)), 0);
    EXPECT_EQ(scheme.AddTask(nullptr), -1);
    EXPECT_NE(scheme.FindTask(1), nullptr);
    EXPECT_NE(scheme.FindTask(2), nullptr);
    EXPECT_TRUE(scheme.IsTaskExist("first"));
    EXPECT_FALSE(scheme.IsTaskExist("First"));
    EXPECT_FALSE(scheme.IsTaskExist(nullptr));

    XMLProject* p1 = scheme.AddProject("a");
    p1->AddItem(1, 0, 0);
    p1->AddItem(2, 10, 0);
    p1->AddItem(1, 20, 0);
    scheme.AddProject("b")->AddItem(1, 5, 0);
    EXPECT_EQ(scheme.AddProject(nullptr), nullptr);

    // Deleting a task also removes its items from every project: the first holds tasks 1, 2, 1 and
    // keeps just 2, the second becomes empty.
    EXPECT_EQ(scheme.DelTask(1), 0);
    EXPECT_EQ(scheme.DelTask(1), -1);
    EXPECT_EQ(p1->Items().size(), 1u);
    EXPECT_EQ(p1->Items()[0]->id, 2);
    EXPECT_TRUE(scheme.FindProject("b")->Items().empty());

    // Ids continue from the file's idCreator after a reload...
    ASSERT_EQ(scheme.SaveFile(), 0);
    XMLMonitorScheme reloaded;
    ASSERT_EQ(reloaded.LoadFile(path.c_str()), 0);
    // The saved counter is 2, so the next id is 3 and the deleted id 1 is not given out again.
    EXPECT_EQ(reloaded.NewTaskId(), 3);

    // ...and start again at 1 once every task is gone.
    EXPECT_EQ(scheme.DelTaskByName("second"), 0);
    EXPECT_EQ(scheme.DelTaskByName("second"), -1);
    EXPECT_EQ(scheme.DelTaskByName(nullptr), 0);
    ASSERT_EQ(scheme.SaveFile(), 0);
    // With no task left the whole element is omitted, and its idCreator with it, which is why the
    // next load starts counting afresh.
    EXPECT_FALSE(ScratchDir::Read(path).contains("Tasks"));
    ASSERT_EQ(reloaded.LoadFile(path.c_str()), 0);
    EXPECT_EQ(reloaded.NewTaskId(), 1);
}

TEST(MonitorScheme, TourLoopOrder)
{
    XMLWindow window(0);
    EXPECT_EQ(window.GetNextChannelLoop(true), nullptr);
    XMLChannel* a = window.AddChannel(1, 0, 0, 5, -1);
    XMLChannel* b = window.AddChannel(1, 1, 0, 5, -1);
    std::vector<XMLChannel*> seen;
    for (int i = 0; i < 5; ++i)
        seen.push_back(window.GetNextChannelLoop(true));
    EXPECT_EQ(seen, (std::vector<XMLChannel*>{a, b, a, b, a}));
    // false returns the current channel without moving on, so the following call with true
    // continues from a to b.
    EXPECT_EQ(window.GetNextChannelLoop(false), a);
    EXPECT_EQ(window.GetNextChannelLoop(true), b);

    // One channel loops on itself; deleting the current one restarts at the first.
    XMLWindow single(3);
    XMLChannel* only = single.AddChannel(2, 0, 0, 5, -1);
    EXPECT_EQ(single.GetNextChannelLoop(true), only);
    EXPECT_EQ(single.GetNextChannelLoop(true), only);
    // A channel is named by the first two values given to AddChannel, so (1, 1) is b, which the
    // tour is on at this point.
    EXPECT_EQ(window.DelChannel(1, 1), 0);
    EXPECT_EQ(window.GetNextChannelLoop(true), a);
    EXPECT_EQ(window.DelChannel(1, 1), -1);
}

TEST(MonitorScheme, WindowSlots)
{
    XMLTask task(1, "t", 2);
    EXPECT_EQ(task.GetWindow(0), nullptr); // slots are filled by SetWindowCount or ResizeWindows
    // A refused count leaves the old one in place.
    EXPECT_EQ(task.SetWindowCount(65), -1);
    EXPECT_EQ(task.GetWindowCount(), 2);
    ASSERT_EQ(task.SetWindowCount(4), 0);
    for (int i = 0; i < 4; ++i)
        ASSERT_NE(task.GetWindow(i), nullptr);
    EXPECT_EQ(task.GetWindow(2)->GetIndex(), 2);
    task.GetWindow(3)->AddChannel(1, 1, 0, 5, -1);

    // A smaller count keeps the higher slots; a resize drops them.
    ASSERT_EQ(task.SetWindowCount(1), 0);
    EXPECT_NE(task.GetWindow(3), nullptr);
    ASSERT_EQ(task.SetWindowCount(4), 0);
    EXPECT_EQ(task.GetWindow(3)->Channels().size(), 1u);
    ASSERT_EQ(task.ResizeWindows(2), 0);
    EXPECT_EQ(task.GetWindow(3), nullptr);
    ASSERT_EQ(task.ResizeWindows(64), 0);
    EXPECT_NE(task.GetWindow(63), nullptr);
    EXPECT_EQ(task.ResizeWindows(65), -1);

    auto clone = task.Clone();
    EXPECT_EQ(clone->GetWindowCount(), 64);
    // The clone has windows of its own, which is why clearing the task below leaves it intact as
    // the source for CopyFrom.
    EXPECT_NE(clone->GetWindow(63), task.GetWindow(63));
    // Slot indexes run from 0 to 63, so 64 is the first one refused.
    EXPECT_EQ(task.SetWindow(std::make_unique<XMLWindow>(64)), -1);
    EXPECT_EQ(task.SetWindow(nullptr), -1);
    task.ClearWindows();
    EXPECT_EQ(task.GetWindowCount(), 0);
    EXPECT_EQ(task.GetWindow(0), nullptr);
    EXPECT_EQ(task.CopyFrom(clone.get()), 0);
    EXPECT_NE(task.GetWindow(10), nullptr);

    // Names are cut to 63 bytes.
    XMLTask longName(1, std::string(100, 'x').c_str(), 1);
    EXPECT_EQ(std::string(longName.GetName()).size(), 63u);
}

TEST(MonitorScheme, FailedLoadIsKeptAsideBeforeTheEmptySchemeIsSaved)
{
    ScratchDir dir;
    const QByteArray broken = "<MonitorScheme><Tasks idCreator=\"3\"><Task id=";
    const std::string path = dir.Write("MonitorScheme.xml", broken);
    XMLMonitorScheme scheme;
    ASSERT_EQ(scheme.LoadFile(path.c_str()), -102);
    EXPECT_EQ(scheme.TaskCount(), 0u);
    scheme.NewTask("new", 1);
    // The load left an empty scheme, and saving it replaces the file the operator may still want
    // to repair. The unreadable content must therefore end up byte for byte in the .broken file.
    ASSERT_EQ(scheme.SaveFile(), 0);
    EXPECT_EQ(ScratchDir::Read(path + ".broken"), broken);
}
