// Start-up of the operator program: from starting the process to its main window shown (drawn
// off screen), for an operator whose data.xml lists 1,000 devices. The program logs in by itself
// (remembered login), shows its window, prints "shown after N ms" (measured from its main) and
// quits; the benchmark times the whole process from the outside.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

constexpr int kDevices = 1000;

// The constructor does all the staging, and ok stays false on every early return. The directory is
// removed together with this object, so it must outlive each program started on it.
struct StagedTree {
    QTemporaryDir dir;
    bool ok = false;
    StagedTree()
    {
        if (!dir.isValid())
            return;
        const QString secret = dir.filePath(QStringLiteral("pw"));
        QFile pw(secret);
        if (!pw.open(QIODevice::WriteOnly))
            return;
        pw.write("bench-only\n");
        // Closing flushes the buffered write; the staging program opens the file by its path and
        // must find the password in it.
        pw.close();
        QProcess stage;
        stage.start(QStringLiteral(STAGE_OPERATOR_PROGRAM),
                    {QStringLiteral("--data-root"), dir.path(), QStringLiteral("--operator"), QStringLiteral("bench"),
                     QStringLiteral("--password-file"), secret, QStringLiteral("--auto-login"),
                     QStringLiteral("--generate"), QString::number(kDevices)});
        // The exit code is read only once the process has finished; a failed start or a run past
        // 60 seconds already makes ok false.
        ok = stage.waitForFinished(60000) && stage.exitCode() == 0;
        if (!ok)
            std::fprintf(stderr, "staging failed: %s\n", stage.readAllStandardError().constData());
    }
};

void BM_StartToMainWindowShown(benchmark::State& state)
{
    // Built on the first call and kept until exit, so repeated runs share one staged tree.
    static StagedTree tree;
    if (!tree.ok) {
        state.SkipWithError("cannot stage the operator");
        return;
    }
    int iteration = 0;
    double insideMs = 0;
    for (auto _ : state) {
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ORVANE_DATA_ROOT"), tree.dir.path());
        // The names run orvane-bench-1, orvane-bench-2 and so on, one for each start; the same
        // counter later divides the sum for the average.
        env.insert(QStringLiteral("ORVANE_INSTANCE_NAME"), QStringLiteral("orvane-bench-%1").arg(++iteration));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        program.setProcessEnvironment(env);
        QElapsedTimer timer;
        timer.start();
        program.start(QStringLiteral(ORVANE3_PROGRAM), {QStringLiteral("--quit-when-shown")});
        QByteArray out;
        QDeadlineTimer deadline(60000);
        // Three things end the wait: the awaited text, 60 seconds gone, or the process ending
        // early. The 20 ms limit on each read lets the other two be checked again.
        while (!out.contains("shown after") && !deadline.hasExpired() && program.state() != QProcess::NotRunning) {
            program.waitForReadyRead(20);
            out += program.readAllStandardOutput();
        }
        // Taken before parsing and before the program quits, so neither counts as start-up.
        const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        if (!out.contains("shown after")) {
            state.SkipWithError("the main window did not show");
            program.kill();
            program.waitForFinished();
            return;
        }
        // The library expects seconds: 850 ms is passed as 0.85.
        state.SetIterationTime(ms / 1000.0);
        // 12 is the length of the searched text. In "shown after 412 ms" the number starts at 12,
        // the next space is at 15, and the 3 characters between give 412.
        const int at = out.indexOf("shown after ") + 12;
        insideMs += out.mid(at, out.indexOf(' ', at) - at).toDouble();
        // Lets the program quit by itself before the next one starts, so that two runs do not
        // compete for the machine.
        program.waitForFinished(60000);
    }
    state.counters["inside_main_ms"] = benchmark::Counter(insideMs / iteration);
    state.counters["devices"] = kDevices;
}
// Manual time makes the result the value given to SetIterationTime. The count is fixed at five
// starts instead of being chosen by the library.
BENCHMARK(BM_StartToMainWindowShown)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
