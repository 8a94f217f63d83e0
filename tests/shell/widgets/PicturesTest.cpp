/*
 * Loads each listed picture by its resource path and fails if it cannot be decoded. A missing
 * resource would otherwise show up only as a blank spot in a control.
 */
#include <QImage>
#include <QString>

#include <gtest/gtest.h>

// Every picture the controls and the pages name is one of ours, compiled in with the controls.
class Pictures : public ::testing::TestWithParam<const char*> {};

// Runs once per path. QImage reports no error when loading fails and just stays null, so null is
// the check, and the path is printed to tell which picture failed.
TEST_P(Pictures, LoadsFromTheControlsResources)
{
    const QImage image(QString::fromLatin1(GetParam()));
    EXPECT_FALSE(image.isNull()) << GetParam();
}

// Resource paths are case-sensitive, so each string must match the resource entry letter for
// letter, odd spellings included. Add a line here when a control starts using another picture.
INSTANTIATE_TEST_SUITE_P(
    Named, Pictures,
    ::testing::Values(":/resources/buttons/Button_Add.png", ":/resources/buttons/25.png",
                      ":/resources/buttons/36checked.png", ":/resources/icon/plus.png",
                      ":/resources/icon/sub.png", ":/resources/icon/zoomin.png", ":/resources/icon/zoomout.png",
                      ":/resources/icon/IPC.png", ":/resources/icon/IPCDiscon.png",
                      ":/resources/icon/DVRDisConnected.png", ":/resources/icon/CamearDisconnected.png",
                      ":/resources/images/PTZButton.png", ":/resources/images/PTZButton_hover.png",
                      ":/resources/images/PTZButton_press.png", ":/resources/images/arrow_left.png",
                      ":/resources/images/button_blue_100X25.png", ":/resources/images/button_gray.png",
                      ":/resources/images/close_gray.png", ":/resources/images/drawer_hover.png",
                      ":/resources/images/eladtic.png", ":/resources/images/search.png",
                      ":/resources/images/slideBlock.png", ":/resources/images/16checked.png",
                      ":/resources/images/storeplanback.png"));
