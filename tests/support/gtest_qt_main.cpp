#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    // Tests run headless; a caller may still pick another platform explicitly.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Tests find the staged run tree (Language/, bin/SDK/, ...) through this variable.
    if (qEnvironmentVariableIsEmpty("ORVANE_RUN_DIR"))
        qputenv("ORVANE_RUN_DIR", ORVANE_DEFAULT_RUN_DIR);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
