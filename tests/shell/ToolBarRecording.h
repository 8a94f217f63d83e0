// A recording the operator starts by hand: live video in window 0, recorded with the record button
// of the live grid's tool bar, which acts on the active window.
#pragma once

#include "core/hub/CRuntimeState.h"
#include "core/store/CDataManager.h"
#include "liveview/display/CDisplayWidget.h"
#include "liveview/handles/CRealPlayHandle.h"
#include "liveview/page/CLiveMonitorPage.h"
#include "panelux/CPanelux.h"
#include "shell/CMainWidget.h"
#include "tests/support/TestWait.h"

#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

// Opens the device's first channel live in window 0 as the operator does, waits until the window
// shows it, makes it the active window and clicks the tool bar's record button (in *record where
// asked), until the store has the channel's recording started.
inline ::testing::AssertionResult RecordWindow0FromToolBar(CMainWidget& main, int deviceId,
                                                           QToolButton** record = nullptr)
{
    CRealPlayHandle::Instance()->StartRealPlay(deviceId, 0, 1, 0, WND_OPEN_OPERATOR, true);
    if (!testwait::SpinUntil([] { return CRuntimeState::Instance()->GetLiveWnd(0)->Get().state == WND_STATE_LIVE; },
                             testwait::kLongWaitMs))
        return ::testing::AssertionFailure() << "window 0 shows no live video";
    CDisplayWidget* display = qobject_cast<CLiveMonitorPage*>(main.Page(MAIN_TAB_MONITOR))->Display();
    display->slot_setActiveWnd(0);
    auto* bar = display->Grid()->findChild<QWidget*>(QStringLiteral("monitorToolBar"));
    if (!bar)
        return ::testing::AssertionFailure() << "no tool bar over the live grid";
    auto* button = bar->findChild<QToolButton*>(QStringLiteral("recordButton"));
    if (!button)
        return ::testing::AssertionFailure() << "no record button on the grid's tool bar";
    if (record)
        *record = button;
    QTest::mouseClick(button, Qt::LeftButton);
    const QByteArray key = MakeChannelKey(deviceId, 0);
    if (!testwait::SpinUntil([&] { return CDataManager::Instance()->GetManualRecordFlag(key) != 0; },
                             testwait::kLongWaitMs))
        return ::testing::AssertionFailure() << "the recording did not start";
    return ::testing::AssertionSuccess();
}
