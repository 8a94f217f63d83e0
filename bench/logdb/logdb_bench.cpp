// Log database throughput: one alarm line at a time as the alarm path writes them, and a
// one-day search in a log of a million lines.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>

#include <vector>

#include "core/db/CLogDatabase.h"

namespace {

// Measures writing and searching alarm lines through CLogDatabase, with a new database file in a
// temporary folder for each measurement. The insert benchmark adds its lines one call at a time.
// The search benchmark has Fill load the table through a second connection, then asks for one day
// per iteration. Both give line i its device, channel and kind by remainders and its time by a
// fixed step from kT0, so the data is the same in each run.
constexpr int64_t kDay = 86400;
constexpr int64_t kT0 = 1709251200; // 2024-03-01 00:00:00 UTC

void BM_InsertAlarmLines(benchmark::State& state)
{
    const int lines = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        CLogDatabase db;
        db.SetFileName(dir.path() + "/ProcessInfo.db");
        db.SetUserName("admin");
        db.Open();
        db.CreateTables();
        state.ResumeTiming();
        for (int i = 0; i < lines; ++i) {
            ALARM_INFO a{};
            a.deviceId = i % 64 + 1;
            a.channel = static_cast<uint8_t>(i % 16);
            a.kind = static_cast<uint8_t>(i % 4);
            a.time = kT0 + i;
            if (!db.AddAlarm(a)) {
                state.SkipWithError("insert failed");
                return;
            }
        }
        state.PauseTiming();
        db.Close();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * lines);
}
BENCHMARK(BM_InsertAlarmLines)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);

// Fills the operator's alarm table with `lines` rows spread evenly over `days` days, in one
// transaction on a connection of the benchmark's own (only the search is measured).
bool Fill(const QString& file, int lines, int days)
{
    bool ok = false;
    {
        // The inner block ends the life of the connection and its query before removeDatabase,
        // which Qt requires to run with no user of the connection left.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "bench-fill");
        db.setDatabaseName(file);
        if (db.open()) {
            QSqlQuery q(db);
            db.transaction();
            q.prepare("INSERT INTO \"adminalarm\" (devID, channelNo, alarmType, receiveTime) VALUES (?, ?, ?, ?)");
            // Whole seconds: 1000 days over 1,000,000 lines gives 86, not 86.4, so the last line
            // falls early in day 995, counted from 0.
            const int64_t step = days * kDay / lines;
            ok = true;
            for (int i = 0; i < lines && ok; ++i) {
                q.addBindValue(i % 64 + 1);
                q.addBindValue(i % 16);
                q.addBindValue(i % 4);
                q.addBindValue(CLogDatabase::TimeText(kT0 + i * step));
                ok = q.exec();
            }
            // The commit comes first in the expression, so it also runs after a failed insert, and
            // that failure is still returned.
            ok = db.commit() && ok;
            db.close();
        }
    }
    QSqlDatabase::removeDatabase("bench-fill");
    return ok;
}

void BM_QueryOneDay(benchmark::State& state)
{
    const int lines = static_cast<int>(state.range(0));
    QTemporaryDir dir;
    const QString file = dir.path() + "/ProcessInfo.db";
    CLogDatabase db;
    db.SetFileName(file);
    db.SetUserName("admin");
    db.Open();
    db.CreateTables();
    if (!Fill(file, lines, 1000)) {
        state.SkipWithError("fill failed");
        return;
    }
    // At 86 seconds a line, a day holds about 1005 lines of all kinds, well within 5000.
    std::vector<ALARM_INFO> out(5000);
    int rows = 0;
    int64_t day = 0;
    for (auto _ : state) {
        ALARM_LOG_QUERY q;
        q.kind = 1;
        // Steps of 37 days visit 990 different start days before repeating, since 37 and 990 share
        // no factor. The latest range ends at day 990, still inside the filled span.
        q.begin = kT0 + (day % 990) * kDay;
        q.end = q.begin + kDay;
        q.limit = static_cast<int>(out.size());
        q.out = out.data();
        rows = db.QueryAlarms(q);
        if (rows <= 0) {
            state.SkipWithError(rows < 0 ? "query failed" : "query found nothing");
            return;
        }
        day += 37;
    }
    state.counters["rows"] = rows;
}
BENCHMARK(BM_QueryOneDay)->Arg(1000000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
