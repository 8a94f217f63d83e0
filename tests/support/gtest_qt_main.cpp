#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <memory>
#include <thread>

namespace {

int RunTests(int argc, char** argv)
{
    // Tests run headless; a caller may still pick another platform explicitly.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Tests find the staged run tree (Language/, bin/SDK/, ...) through this variable.
    if (qEnvironmentVariableIsEmpty("ORVANE_RUN_DIR"))
        qputenv("ORVANE_RUN_DIR", ORVANE_DEFAULT_RUN_DIR);
    QApplication app(argc, argv);
    // The run tree is the operator's: logs written under ./log and the data of every program a
    // test starts (the backup program, the operator program) go to a folder of this run's own,
    // removed at its end.
    std::unique_ptr<QTemporaryDir> dataRoot;
    if (qEnvironmentVariableIsEmpty("ORVANE_DATA_ROOT")) {
        dataRoot = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/orvane-test-XXXXXX"));
        if (!dataRoot->isValid()) {
            std::fprintf(stderr, "cannot create a temporary data folder\n");
            return 1;
        }
        qputenv("ORVANE_DATA_ROOT", QFile::encodeName(dataRoot->path()));
        QDir::setCurrent(dataRoot->path());
        // The sockets of the programs a test starts (and those a killed one leaves behind) go
        // with the run's folder too, not into the person's runtime folder run after run.
        const QString runtime = dataRoot->filePath(QStringLiteral("runtime"));
        if (!QDir().mkdir(runtime) || !QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                                          QFileDevice::ExeOwner)) {
            std::fprintf(stderr, "cannot create a runtime folder\n");
            return 1;
        }
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

// QThread::wait() returns once a thread's work has finished, while the system thread beneath it
// may still be releasing its thread-local data; a process that ends in that moment shows the leak
// checker of sanitizer builds a half-released thread record as leaked. So a test program ends only
// once every other thread of it has really ended. Bounded: a thread that never ends is the
// business of the test that made it, not a reason to hang here.
void AwaitOtherThreadsEnded()
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
        std::error_code error;
        const std::filesystem::directory_iterator tasks("/proc/self/task", error);
        if (error || std::distance(tasks, std::filesystem::directory_iterator()) <= 1)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (qEnvironmentVariableIsSet("ORVANE_TEST_THREAD_REPORT"))
        std::fprintf(stderr, "ORVANE_TEST_THREAD_REPORT: threads still running at the test program's end\n");
}

} // namespace

int main(int argc, char** argv)
{
    const int result = RunTests(argc, argv);
    AwaitOtherThreadsEnded();
    return result;
}
