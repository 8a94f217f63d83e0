#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

int main(int argc, char** argv)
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
