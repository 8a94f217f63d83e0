// The live page end to end: devices logged in from the tree, channels double-clicked into windows
// whose cells show devsim's pictures, and every button of the cells and the grid tool bar doing
// what it shows, against devsim through the real engine.
#include "LivePageFixture.h"

#include "core/store/CDataManager.h"
#include "engine/render/CWndInfo.h"
#include "engine/render/NewPlayer.h"
#include "liveview/tools/CColorControlWidget.h"
#include "liveview/tools/CToolsWidget.h"
#include "shell/widgets/CMySlider.h"

#include <QDirIterator>
#include <QImageReader>
#include <QMenu>
#include <QSlider>

namespace {

QStringList FilesIn(const QString& folder, const QString& pattern)
{
    QStringList files;
    QDirIterator it(folder, {pattern}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    return files;
}

}  // namespace

class LivePageDevsimTest : public LivePageFixture {
protected:
    // Frames the frame delivery drew into a window's cell so far.
    int DrawnFrames(int window)
    {
        for (const CWndInfo* w : NewPlayer::Instance()->findChildren<CWndInfo*>(Qt::FindDirectChildrenOnly)) {
            if (w->Key() && w->Key()->window == Cell(window))
                return static_cast<int>(w->FramesDrawn());
        }
        return 0;
    }
    // Logs dvr1 in from the tree and opens channels 0, 1 and 2 by double clicks into windows
    // 0, 1 and 2, waiting until each cell shows the bars.
    void OpenThree()
    {
        m_device = AddSimDevice("dvr1", 4);
        MakePage();
        ASSERT_NO_FATAL_FAILURE(LogInFromTree(m_device));
        for (int channel = 0; channel < 3; ++channel)
            ASSERT_NO_FATAL_FAILURE(OpenFromTree(m_device, channel));
        for (int window = 0; window < 3; ++window) {
            ASSERT_TRUE(WaitUntil([&] { return ShowsColourBars(Cell(window)); })) << "window " << window;
        }
    }
    int m_device = 0;
};

TEST_F(LivePageDevsimTest, TreeLoginAndDoubleClicksFillWindowsZeroOneTwoWithPictures)
{
    ASSERT_NO_FATAL_FAILURE(OpenThree());
    CDeviceTreeWidget* tree = Tree();
    EXPECT_EQ(CDeviceTreeWidget::ItemIcon(tree->DeviceItem(m_device)), CDeviceTreeWidget::IconDvrOnline);
    for (int window = 0; window < 3; ++window) {
        const PLAY_WND_STATE s = Window(window);
        EXPECT_EQ(s.state, WND_STATE_LIVE);
        EXPECT_EQ(s.deviceId, m_device);
        EXPECT_EQ(s.channel, window);
        EXPECT_EQ(s.source, WND_OPEN_OPERATOR);
        EXPECT_TRUE(WaitUntil([&] {
            return CDeviceTreeWidget::ItemIcon(tree->ChannelItem(m_device, window)) == CDeviceTreeWidget::IconChannelOpen;
        })) << "channel " << window;
    }
    EXPECT_EQ(Window(3).state, WND_STATE_IDLE);
    EXPECT_EQ(CRuntimeState::Instance()->GetActiveLiveWnd(), 3) << "each double click moves the active window on";
    EXPECT_EQ(CDeviceTreeWidget::ItemIcon(tree->ChannelItem(m_device, 3)), CDeviceTreeWidget::IconChannelClosed);

    // Double-clicking an open channel closes it.
    ASSERT_NO_FATAL_FAILURE(OpenFromTree(m_device, 1));
    EXPECT_EQ(Window(1).state, WND_STATE_IDLE);
    EXPECT_TRUE(WaitUntil([&] {
        CHANNEL_STATUS st{};
        return !m_store->GetChannelStatus(MakeChannelKey(m_device, 1), &st) || st.open == 0;
    }));

    // Double-clicking the device logs it out: its windows close and its channels go.
    ASSERT_NO_FATAL_FAILURE(DoubleClick(tree->DeviceItem(m_device)));
    EXPECT_TRUE(WaitUntil([&] { return tree->ChannelItem(m_device, 0) == nullptr; }));
    EXPECT_TRUE(WaitUntil([&] { return m_store->GetDeviceState(m_device) != DEVICE_STATE_LOGGED_IN; }));
    EXPECT_EQ(Window(0).state, WND_STATE_IDLE);
    EXPECT_EQ(CDeviceTreeWidget::ItemIcon(tree->DeviceItem(m_device)), CDeviceTreeWidget::IconDvrOffline);
}

TEST_F(LivePageDevsimTest, TwoWindowsOfTheSameChannelBothShowItsPicture)
{
    m_device = AddSimDevice("dvr1", 4);
    MakePage();
    ASSERT_NO_FATAL_FAILURE(LogInFromTree(m_device));
    ASSERT_NO_FATAL_FAILURE(OpenFromTree(m_device, 2));
    ASSERT_TRUE(WaitUntil([&] { return ShowsColourBars(Cell(0)); }));
    // The same channel into window 1, as a saved layout opens it.
    CRealPlayHandle::Instance()->StartRealPlay(m_device, 2, 1, 1, WND_OPEN_OPERATOR, true);
    EXPECT_TRUE(WaitUntil([&] { return ShowsColourBars(Cell(1)); })) << "the second window stays black";
    EXPECT_EQ(Window(1).state, WND_STATE_LIVE);

    // Closing the first leaves the second playing.
    ClickButton(0, "stopButton");
    EXPECT_EQ(Window(0).state, WND_STATE_IDLE);
    CHANNEL_STATUS status{};
    ASSERT_TRUE(m_store->GetChannelStatus(MakeChannelKey(m_device, 2), &status));
    EXPECT_EQ(status.open, 1);
    EXPECT_EQ(Window(1).state, WND_STATE_LIVE);
    const int drawn = DrawnFrames(1);
    EXPECT_TRUE(WaitUntil([&] { return DrawnFrames(1) > drawn + 5; })) << "the second window stopped drawing";
}

TEST_F(LivePageDevsimTest, CellStopButtonClosesItsWindowAndToolBarStopClosesTheActiveOne)
{
    ASSERT_NO_FATAL_FAILURE(OpenThree());
    ClickButton(1, "stopButton");
    EXPECT_EQ(Window(1).state, WND_STATE_IDLE);
    EXPECT_EQ(Window(0).state, WND_STATE_LIVE);
    EXPECT_EQ(Window(2).state, WND_STATE_LIVE);

    Display()->slot_setActiveWnd(2);
    ASSERT_EQ(CRuntimeState::Instance()->GetActiveLiveWnd(), 2);
    ClickButton(-1, "stopButton");
    EXPECT_EQ(Window(2).state, WND_STATE_IDLE);
    EXPECT_EQ(Window(0).state, WND_STATE_LIVE);
    EXPECT_TRUE(WaitUntil([&] {
        return CDeviceTreeWidget::ItemIcon(Tree()->ChannelItem(m_device, 2)) == CDeviceTreeWidget::IconChannelClosed;
    }));
}

TEST_F(LivePageDevsimTest, SnapshotButtonsWriteDecodableJpegsOfThePicture)
{
    ASSERT_NO_FATAL_FAILURE(OpenThree());
    ClickButton(0, "captureButton");
    ASSERT_TRUE(WaitUntil([&] { return FilesIn(PictureFolder(), "*.jpg").size() == 1; }));
    Display()->slot_setActiveWnd(2);
    ClickButton(-1, "captureButton");
    ASSERT_TRUE(WaitUntil([&] { return FilesIn(PictureFolder(), "*.jpg").size() == 2; }));
    for (const QString& file : FilesIn(PictureFolder(), "*.jpg")) {
        QImage picture;
        ASSERT_TRUE(WaitUntil([&] { return QImageReader(file).read(&picture); })) << file.toStdString();
        EXPECT_TRUE(ImageShowsColourBars(picture)) << file.toStdString();
    }
}

TEST_F(LivePageDevsimTest, RecordButtonStartsAndStopsALocalRecordingOfTheWindow)
{
    ASSERT_NO_FATAL_FAILURE(OpenThree());
    const QByteArray key = MakeChannelKey(m_device, 0);
    ClickButton(0, "recordButton");
    ASSERT_TRUE(WaitUntil([&] { return m_store->GetManualRecordFlag(key) != 0; })) << "the recording did not start";
    ASSERT_TRUE(WaitUntil([&] {
        const QStringList files = FilesIn(RecordFolder(), "*");
        // Past the size below which a finished recording counts as empty, with key frames in it.
        return !files.isEmpty() && QFileInfo(files.first()).size() > 400 * 1024;
    }, 60000)) << "nothing is written";
    ClickButton(0, "recordButton");
    EXPECT_TRUE(WaitUntil([&] { return m_store->GetManualRecordFlag(key) == 0; })) << "the recording did not stop";
    EXPECT_TRUE(m_prompts.Prompts().isEmpty());

    // The file plays back: a playback port's channel draws devsim's bars from it.
    const QStringList files = FilesIn(RecordFolder(), "*");
    ASSERT_EQ(files.size(), 1);
    CDecodeChannel* channel = CDecodeChannelManage::Instance()->GetChannel(CDecodeChannelManage::kPlaybackPortBase);
    ASSERT_NE(channel, nullptr);
    auto screen = std::make_unique<QWidget>();
    screen->resize(352, 288);
    screen->show();
    QCoreApplication::processEvents();
    const size_t keys = RENDER_KEY::LiveCount();
    ASSERT_TRUE(channel->OpenFile(0, files.first()));
    channel->AddWindow(screen.get());
    ASSERT_TRUE(channel->Play());
    EXPECT_TRUE(WaitUntil([&] { return ShowsColourBars(screen.get()); })) << "the recording shows no bars";
    channel->Stop();
    channel->CloseFile();
    EXPECT_TRUE(WaitUntil([&] { return channel->MainWindowCount() == 0 && !channel->IsOpen(); }));
    EXPECT_TRUE(WaitUntil([&] { return RENDER_KEY::LiveCount() == keys; })) << "the playback window's key leaked";
}

TEST_F(LivePageDevsimTest, SoundIsExclusiveToOneWindow)
{
    ASSERT_NO_FATAL_FAILURE(OpenThree());
    ClickButton(0, "audioButton");
    EXPECT_TRUE(Window(0).sound);
    ClickButton(2, "audioButton");
    EXPECT_FALSE(Window(0).sound);
    EXPECT_TRUE(Window(2).sound);
    EXPECT_FALSE(Window(1).sound);
    // The tool bar's Audio acts on the active window: window 2 falls silent.
    Display()->slot_setActiveWnd(2);
    ClickButton(-1, "audioButton");
    EXPECT_FALSE(Window(2).sound);

    // Talk takes the audio: sound cannot be switched on meanwhile.
    CRuntimeState::Instance()->SetTalkingDevice(m_device);
    ClickButton(1, "audioButton");
    EXPECT_FALSE(Window(1).sound);
    CRuntimeState::Instance()->SetTalkingDevice(0);
}

TEST_F(LivePageDevsimTest, VolumeSliderSetsTheVolumeOfTheActiveWindowWithSound)
{
    ASSERT_NO_FATAL_FAILURE(OpenThree());
    Display()->slot_setActiveWnd(1);
    ClickButton(-1, "audioButton");
    ASSERT_TRUE(Window(1).sound);
    // Sound on asks for the window's volume; its answer comes first.
    ASSERT_TRUE(WaitUntil([&] { return m_lastVolume.load() >= 0; }));
    auto* volume = Display()->Grid()->findChild<QToolButton*>("volumeButton");
    ASSERT_NE(volume, nullptr);
    ASSERT_TRUE(volume->isEnabled()) << "the volume button stays off while Audio is on";
    auto* slider = volume->menu()->findChild<QSlider*>("voiceSlider");
    ASSERT_NE(slider, nullptr);
    // What the engine plays the window's sound at, asked the way the display asks it.
    auto engineLevel = [&] {
        m_lastVolume.store(-1);
        CRealPlayHandle::Instance()->QueryVolume(1);
        EXPECT_TRUE(WaitUntil([&] { return m_lastVolume.load() >= 0; })) << "no volume answer";
        return m_lastVolume.load();
    };
    for (int level : {3, 8}) {
        slider->setSliderDown(true);
        slider->setValue(level);
        slider->setSliderDown(false);
        EXPECT_EQ(engineLevel(), level);
    }

    // Without sound the slider reaches nothing: the level stays, as sound on again reports.
    ClickButton(-1, "audioButton");
    ASSERT_FALSE(Window(1).sound);
    slider->setValue(2);
    m_lastVolume.store(-1);
    ClickButton(-1, "audioButton");
    ASSERT_TRUE(WaitUntil([&] { return m_lastVolume.load() >= 0; }));
    EXPECT_EQ(m_lastVolume.load(), 8);
}

TEST_F(LivePageDevsimTest, ColourPanelFollowsVideoStartingAndStoppingInTheActiveWindow)
{
    m_device = AddSimDevice("dvr1", 4);
    MakePage();
    ASSERT_NO_FATAL_FAILURE(LogInFromTree(m_device));
    ASSERT_NO_FATAL_FAILURE(OpenFromTree(m_device, 0));
    ASSERT_TRUE(WaitUntil([&] { return ShowsColourBars(Cell(0)); }));
    auto* tools = m_page->findChild<CToolsWidget*>();
    ASSERT_NE(tools, nullptr);
    CColorControlWidget* colour = tools->ColorPage();
    ASSERT_NE(colour, nullptr);
    // The operator turns window 0's hue up to 70: the channel's video takes it.
    Display()->slot_setActiveWnd(0);
    ASSERT_TRUE(WaitUntil([&] { return colour->HueSlider()->Value() == 64; }));
    for (int i = 0; i < 6; ++i)
        colour->HueSlider()->PlusButton()->click();
    ASSERT_EQ(colour->HueSlider()->Value(), 70);

    // An empty active window shows neutral values; the channel starting there (as a saved
    // layout or the tour opens it, the active window staying) brings its values.
    Display()->slot_setActiveWnd(1);
    ASSERT_EQ(colour->HueSlider()->Value(), 64);
    CRealPlayHandle::Instance()->StartRealPlay(m_device, 0, 1, 1, WND_OPEN_OPERATOR, true);
    EXPECT_TRUE(WaitUntil([&] { return colour->HueSlider()->Value() == 70; }))
        << "the colour of the video that started in the active window was not asked for";
    EXPECT_EQ(colour->ValueText(1), 70);

    // The video stops there: the panel goes back to neutral.
    ClickButton(1, "stopButton");
    ASSERT_EQ(Window(1).state, WND_STATE_IDLE);
    EXPECT_TRUE(WaitUntil([&] { return colour->HueSlider()->Value() == 64; })) << "the panel kept the closed video's values";
    EXPECT_EQ(colour->ValueText(1), 64);
}

TEST_F(LivePageDevsimTest, PtzSimulationSteersTheCameraOfTheWindow)
{
    ASSERT_NO_FATAL_FAILURE(OpenThree());
    auto sim = m_simulator->Device("dvr1");
    ASSERT_TRUE(sim);
    QWidget* cell = Cell(1);
    QTest::mouseClick(cell, Qt::LeftButton, {}, cell->rect().center());  // makes window 1 active
    m_prompts.AnswerMenu("Dis.Ptz simulate");
    QTest::mouseClick(cell, Qt::RightButton, {}, cell->rect().center());
    ASSERT_EQ(m_prompts.Count(CScriptedPrompts::Kind::Menu), 1);

    const QPoint top(cell->width() / 2, 3);
    const QPoint bottom(cell->width() / 2, cell->height() - 3);
    QTest::mousePress(cell, Qt::LeftButton, {}, top);
    QTest::mouseRelease(cell, Qt::LeftButton, {}, top);
    ASSERT_TRUE(WaitUntil([&] { return sim->PtzLog().size() >= 2; })) << "no PTZ command reached the device";
    QTest::mousePress(cell, Qt::LeftButton, {}, bottom);
    QTest::mouseRelease(cell, Qt::LeftButton, {}, bottom);
    ASSERT_TRUE(WaitUntil([&] { return sim->PtzLog().size() >= 4; }));
    const auto log = sim->PtzLog();
    EXPECT_EQ(log[0].channel, 1);
    EXPECT_FALSE(log[0].stop);
    EXPECT_TRUE(log[1].stop);
    EXPECT_NE(log[0].command, log[2].command) << "up and down reach the device as different commands";
}
