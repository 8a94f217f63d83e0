// The video surface on its own: zone geometry, the active frame, double clicks, reset.

#include "CPictureArea.h"
#include "PaneluxTestSupport.h"
#include "QSubWidget.h"

#include <QPainter>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace panelux_test;

namespace {

// Tests one video surface without a grid around it. The fixture sizes it so that the picture
// inside is exactly 400 x 300, which lets the tests use literal pixel positions. Mouse events are
// sent to the picture, while the resulting signals and the mode are read from the surface. Frame
// colour and message drawing are checked by grabbing the widgets into images and looking at single
// pixels.
class SurfaceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A 2-pixel border around a 400 x 300 picture.
        ShowAt(surface, 404, 304);
        picture = surface.PictureArea();
        // A fatal failure in SetUp makes gtest skip the test body, so the fixed coordinates are
        // not tried on a picture of another size.
        ASSERT_EQ(picture->size(), QSize(400, 300));
    }

    // The second argument is the window number that the double click signal carries.
    QSubWidget surface{nullptr, 5};
    QWidget* picture = nullptr;
};

TEST_F(SurfaceTest, CentreAndDeadZoneFollowThePictureArea)
{
    surface.SetMouseMode(WND_MOUSE_PTZ);
    QSignalSpy ptz(&surface, &QSubWidget::sig_sendPtzCommand);
    // The centre is (200, 150) and the dead zone reaches 40 across and 30 down, limits included: x
    // = 240 is still centre, 241 is right. The corner (399, 299) is 199 and 149 away, about 37
    // degrees, hence right-down.
    const std::pair<QPoint, int> presses[] = {
        {{200, 150}, PTZ_ZONE_CENTER}, {{240, 150}, PTZ_ZONE_CENTER}, {{241, 150}, PTZ_ZONE_RIGHT},
        {{159, 150}, PTZ_ZONE_LEFT},   {{200, 180}, PTZ_ZONE_CENTER}, {{200, 181}, PTZ_ZONE_DOWN},
        {{200, 119}, PTZ_ZONE_UP},     {{399, 299}, PTZ_ZONE_RIGHT_DOWN}, {{0, 0}, PTZ_ZONE_LEFT_UP}};
    for (const auto& [pos, zone] : presses) {
        // Clearing per press makes entry 0 this press's start and entry 1 its stop.
        ptz.clear();
        Press(picture, pos);
        Release(picture, pos);
        ASSERT_EQ(ptz.count(), 2);
        EXPECT_EQ(ptz.at(0).at(0).toInt(), zone) << pos.x() << "," << pos.y();
        EXPECT_EQ(ptz.at(0).at(1).toInt(), 0);
        EXPECT_EQ(ptz.at(1).at(0).toInt(), zone);
        EXPECT_EQ(ptz.at(1).at(1).toInt(), 1);
    }
}

// Numbers other than 0 and 1 are not rejected, negative ones included: they select rectangle mode,
// so a wrong value passed by a caller turns rectangles on.
TEST_F(SurfaceTest, ModeValues)
{
    const std::pair<int, int> modes[] = {{0, WND_MOUSE_NONE}, {1, WND_MOUSE_PTZ}, {2, WND_MOUSE_RECTANGLE},
                                         {-1, WND_MOUSE_RECTANGLE}, {99, WND_MOUSE_RECTANGLE}};
    for (const auto& [given, mode] : modes) {
        surface.SetMouseMode(given);
        EXPECT_EQ(surface.MouseMode(), mode) << given;
    }
}

TEST_F(SurfaceTest, DoubleClickCarriesTheRectangleFlag)
{
    QSignalSpy dbClick(&surface, &QSubWidget::DoubleClickVideoWidget);
    const std::pair<int, int> cases[] = {{WND_MOUSE_RECTANGLE, 1}, {WND_MOUSE_PTZ, 0}, {WND_MOUSE_NONE, 0}};
    for (const auto& [mode, flag] : cases) {
        surface.SetMouseMode(mode);
        dbClick.clear();
        // The helper sends the double click and then a release without a press before it, and one
        // signal must come out of the pair.
        DoubleClick(picture, QPoint(20, 20));
        ASSERT_EQ(dbClick.count(), 1) << mode;
        EXPECT_EQ(dbClick.at(0).at(0).toInt(), 5);
        EXPECT_EQ(dbClick.at(0).at(1).toInt(), flag) << mode;
    }
    // Only the left button counts.
    dbClick.clear();
    SendMouse(picture, QEvent::MouseButtonDblClick, QPoint(20, 20), Qt::RightButton);
    EXPECT_EQ(dbClick.count(), 0);
}

TEST_F(SurfaceTest, NoRectangleIsReportedOnTheTopOrLeftEdge)
{
    surface.SetMouseMode(WND_MOUSE_RECTANGLE);
    QSignalSpy rectangle(&surface, &QSubWidget::sig_RectanglePoint);
    Press(picture, QPoint(50, 50));
    Move(picture, QPoint(-30, 120), true);  // clamped to x = 0
    // The wait spans several report periods. An end point on x = 0 holds the reports back but does
    // not end the drag, which resumes with the next move.
    EXPECT_FALSE(rectangle.wait(40));
    Move(picture, QPoint(80, 90), true);
    ASSERT_TRUE(rectangle.wait(20000));
    EXPECT_EQ(rectangle.last().at(2).toPoint(), QPoint(80, 90));
    Release(picture, QPoint(80, 90));
}

TEST_F(SurfaceTest, ActiveFrameColour)
{
    // Column 0 lies in the 2-pixel border, so the sample reads the frame and not the picture.
    const QPoint edge(0, surface.height() / 2);
    EXPECT_EQ(surface.grab().toImage().pixelColor(edge), QColor(Qt::gray));
    surface.SetActive(true);
    EXPECT_TRUE(surface.IsActive());
    EXPECT_EQ(surface.grab().toImage().pixelColor(edge), QColor(Qt::cyan));
}

TEST_F(SurfaceTest, ResetClearsModeAndMessage)
{
    surface.SetMouseMode(WND_MOUSE_PTZ);
    surface.SetMessage(QStringLiteral("Offline"));
    // The surface hands its message on to the picture area, so a reset has to empty both.
    EXPECT_EQ(surface.PictureArea()->Message(), QStringLiteral("Offline"));
    surface.Reset();
    EXPECT_EQ(surface.MouseMode(), WND_MOUSE_NONE);
    EXPECT_TRUE(surface.Message().isEmpty());
    EXPECT_TRUE(surface.PictureArea()->Message().isEmpty());
}

TEST_F(SurfaceTest, BufferChangeDoesNothing)
{
    QSignalSpy ptz(&surface, &QSubWidget::sig_sendPtzCommand);
    const QImage before = surface.grab().toImage();
    surface.slot_BufferChange(0xdeadbeef, 1920, 1080);
    // Compares the whole rendered surface, so a change to any pixel would fail.
    EXPECT_EQ(surface.grab().toImage(), before);
    EXPECT_EQ(ptz.count(), 0);
}

TEST_F(SurfaceTest, RendererCanPaintFromAnEventFilter)
{
    // How the engine draws a picture without any header of this library.
    struct Painter : QObject
    {
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() == QEvent::Paint) {
                // The painter ends with this block. Qt allows one active painter per device, and
                // the widget's own paint event opens the next.
                QPainter p(static_cast<QWidget*>(watched));
                p.fillRect(static_cast<QWidget*>(watched)->rect(), Qt::darkBlue);
            }
            // Returning false lets the paint event go on to the picture, which then draws its
            // message over the fill. Returning true would swallow the event and the text with it.
            return false;
        }
    } painter;
    picture->installEventFilter(&painter);
    surface.SetMessage(QStringLiteral("Recording"));
    const QImage image = picture->grab().toImage();
    EXPECT_EQ(image.pixelColor(3, 3), QColor(Qt::darkBlue));
    // The message is drawn over the picture: some pixel differs from the fill.
    bool text = false;
    // Scans the middle row around the centre. One differing pixel is enough, as the exact shape of
    // the text depends on the font.
    for (int x = 150; x < 250 && !text; ++x)
        text = image.pixelColor(x, 150) != QColor(Qt::darkBlue);
    EXPECT_TRUE(text);
}

} // namespace
