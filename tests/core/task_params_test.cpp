/*
 * Tests the shared store for query conditions, query results, playback tasks and SVAC window
 * settings, each kept under an integer key. Callers pass in structures and get copies or shared
 * snapshots back, so later changes on either side must not show on the other. Edits go through a
 * function that runs on the stored task. The last test appends from one thread while another
 * reads, to show that no batch is lost and no half-made result is seen.
 */
#include "core/task/CTaskParamManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

namespace {

class TaskParamTest : public ::testing::Test
{
protected:
    void SetUp() override { m_store = CTaskParamManager::Instance(); }
    // Releasing the instance after each test gives the next one an empty store, so tests can reuse
    // the same keys.
    void TearDown() override { CTaskParamManager::Release(); }

    // Builds an entry that can be recognised by its start: File(120) ends at 180 and has the path
    // "rec-120". The fixed length of 60 lets the threaded test detect a damaged entry.
    static RECORD_FILE_INFO File(int begin)
    {
        RECORD_FILE_INFO f{};
        f.beginTime = begin;
        f.endTime = begin + 60;
        std::snprintf(f.filePath, sizeof f.filePath, "rec-%d", begin);
        return f;
    }

    CTaskParamManager* m_store = nullptr;
};

} // namespace

TEST_F(TaskParamTest, QueryConditions)
{
    RECORD_QUERY_PARAM param{};
    RECORD_QUERY_PARAM out{};
    EXPECT_EQ(m_store->GetQueryParam(1, &out), -1);
    param.channel = 3;
    param.limit = 100;
    EXPECT_EQ(m_store->SetQueryParam(1, &param), 0);
    param.channel = 4;
    EXPECT_EQ(m_store->SetQueryParam(1, &param), 0);
    ASSERT_EQ(m_store->GetQueryParam(1, &out), 0);
    EXPECT_EQ(out.channel, 4);
    EXPECT_EQ(m_store->DelQueryParam(1), 0);
    // Deleting conditions that are not there still returns 0, whereas results and tasks report -1
    // in that case.
    EXPECT_EQ(m_store->DelQueryParam(1), 0);
    EXPECT_EQ(m_store->GetQueryParam(1, &out), -1);
}

TEST_F(TaskParamTest, QueryResultsAreSharedAndOutliveTheirRemoval)
{
    VG_Record_Result_Info out;
    EXPECT_EQ(m_store->GetQueryResult(5, &out), -1);
    EXPECT_EQ(m_store->DelQueryResult(5), -1);

    // A result without entries is removed like any other.
    VG_Record_Result_Info empty;
    empty.count = 12; // whatever the caller wrote, the count follows the entries
    EXPECT_EQ(m_store->SetQueryResult(5, &empty), 0);
    ASSERT_EQ(m_store->GetQueryResult(5, &out), 0);
    EXPECT_EQ(out.count, 0);
    EXPECT_EQ(m_store->DelQueryResult(5), 0);

    const RECORD_FILE_INFO batch1[] = {File(0), File(60)};
    const RECORD_FILE_INFO batch2[] = {File(120)};
    // The first append creates the result. The return value is the new total, so the calls give 2
    // and then 3.
    EXPECT_EQ(m_store->AppendQueryResult(6, batch1, 2), 2);
    EXPECT_EQ(m_store->AppendQueryResult(6, batch2, 1), 3);
    ASSERT_EQ(m_store->GetQueryResult(6, &out), 0);
    EXPECT_EQ(out.count, 3);
    // lastCount is the size of the latest batch alone, while count covers all three entries.
    EXPECT_EQ(out.lastCount, 1);
    ASSERT_TRUE(out.entries);
    EXPECT_STREQ((*out.entries)[2].filePath, "rec-120");

    // A reader's copy stays whole after the result is replaced and removed.
    VG_Record_Result_Info replaced;
    replaced.entries = std::make_shared<std::vector<RECORD_FILE_INFO>>(1, File(999));
    EXPECT_EQ(m_store->SetQueryResult(6, &replaced), 0);
    EXPECT_EQ(m_store->DelQueryResult(6), 0);
    // The copy shares ownership of the old entry list. Replacing the result must install a new
    // list and leave this one alone, or the reader would suddenly see one entry instead of three.
    EXPECT_EQ(out.entries->size(), 3u);
    EXPECT_STREQ((*out.entries)[0].filePath, "rec-0");
}

TEST_F(TaskParamTest, FileTasksAreDeepCopies)
{
    EXPECT_FALSE(m_store->GetFilePlayTask(1));
    EXPECT_EQ(m_store->DelFilePlayTask(1), -1);
    FILE_PLAY_TASK task;
    EXPECT_EQ(task.window, -1);
    EXPECT_EQ(task.partnerWindow, -1);
    task.taskId = 1;
    task.files = {File(0), File(60)};
    EXPECT_EQ(m_store->SetFilePlayTask(1, &task), 0);
    // These changes come after the task was stored and must stay local, including those to the
    // file list inside it.
    task.files[0].beginTime = 777;
    task.files.push_back(File(120));
    task.deviceId = 9;
    const auto stored = m_store->GetFilePlayTask(1);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->files.size(), 2u);
    EXPECT_EQ(stored->files[0].beginTime, 0);
    EXPECT_EQ(stored->deviceId, 0);

    EXPECT_TRUE(m_store->EditFilePlayTask(1, [](FILE_PLAY_TASK& t) { t.partnerWindow = 2; }));
    EXPECT_EQ(m_store->GetFilePlayTask(1)->partnerWindow, 2);
    // Editing a task that does not exist returns false and does not create one.
    EXPECT_FALSE(m_store->EditFilePlayTask(2, [](FILE_PLAY_TASK&) {}));
    EXPECT_EQ(m_store->DelFilePlayTask(1), 0);
    EXPECT_FALSE(m_store->GetFilePlayTask(1));
}

TEST_F(TaskParamTest, TimeTasksAndSvacSettings)
{
    TIME_PLAY_TASK task;
    EXPECT_EQ(task.window, -1);
    task.beginTime = 100;
    task.endTime = 200;
    EXPECT_EQ(m_store->SetTimePlayTask(3, &task), 0);
    EXPECT_TRUE(m_store->EditTimePlayTask(3, [](TIME_PLAY_TASK& t) { t.window = 1; }));
    ASSERT_TRUE(m_store->GetTimePlayTask(3));
    EXPECT_EQ(m_store->GetTimePlayTask(3)->window, 1);
    EXPECT_EQ(m_store->DelTimePlayTask(3), 0);
    EXPECT_EQ(m_store->DelTimePlayTask(3), -1);

    SVAC_WND_INFO svac;
    EXPECT_EQ(svac.channel, -1);
    SVAC_WND_INFO out;
    // A window without settings reports -1 until SetSvacInfo has been called for it.
    EXPECT_EQ(m_store->GetSvacInfo(0, &out), -1);
    svac.showType = 3;
    m_store->SetSvacInfo(0, svac);
    ASSERT_EQ(m_store->GetSvacInfo(0, &out), 0);
    EXPECT_EQ(out.showType, 3);
}

TEST_F(TaskParamTest, ConcurrentBatchesAndReadersLoseNothing)
{
    constexpr int kBatches = 200;
    std::thread writer([this] {
        for (int i = 0; i < kBatches; ++i) {
            const RECORD_FILE_INFO item = File(i);
            m_store->AppendQueryResult(1, &item, 1);
        }
    });
    std::thread reader([this] {
        for (int i = 0; i < kBatches; ++i) {
            VG_Record_Result_Info out;
            // The reader may get here before the first batch is stored, so a missing result is
            // skipped and not treated as a failure.
            if (m_store->GetQueryResult(1, &out) == 0 && out.entries) {
                // Count and entries must come from the same moment; a mismatch would mean that the
                // result was copied in the middle of an append.
                EXPECT_EQ(static_cast<size_t>(out.count), out.entries->size());
                for (const RECORD_FILE_INFO& e : *out.entries)
                    ASSERT_EQ(e.endTime - e.beginTime, 60);
            }
            if (i % 50 == 0) {
                // No task 1 is stored in this test, so the edit finds nothing; it just adds a call
                // to another part of the store while batches arrive.
                m_store->EditFilePlayTask(1, [](FILE_PLAY_TASK& t) { t.window = 0; });
            }
        }
    });
    writer.join();
    reader.join();
    VG_Record_Result_Info out;
    ASSERT_EQ(m_store->GetQueryResult(1, &out), 0);
    // 200 batches of one entry each must add up to 200; two appends overwriting each other, or a
    // reader disturbing one, would leave fewer.
    EXPECT_EQ(out.count, kBatches);
}
