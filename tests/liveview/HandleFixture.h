// A fresh hub, data store and live handle per test, with the handle's commands caught by a
// recording sink instead of going to the engine: tests see every field of every command.
#pragma once

#include "core/hub/CRuntimeState.h"
#include "core/hub/ProcessCmd.h"
#include "core/util/CIdRegistry.h"
#include "liveview/handles/CConfigureHandle.h"
#include "liveview/handles/CRealPlayHandle.h"
#include "tests/support/TestStore.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Keeps every command in order; a request gets the next id, as the main window's sender gives.
class CommandRecorder {
public:
    // The id is set in the caller's message before the copy is stored, so the caller and the
    // record agree on it. The first request gets 1; other kinds keep the id they came with. One
    // lock covers both steps, so ids rise in the order of the list.
    int Send(PROCESS_MSG& msg)
    {
        std::lock_guard lock(m_mutex);
        if (msg.kind == MSG_KIND_REQUEST)
            msg.id = ++m_lastId;
        m_sent.push_back(msg);
        return 0;
    }
    std::vector<PROCESS_MSG> Sent() const
    {
        std::lock_guard lock(m_mutex);
        return m_sent;
    }
    // Empties the list, so a test can look at just the commands of its next step. The id counter
    // runs on, and later requests do not start at 1 again.
    std::vector<PROCESS_MSG> Take()
    {
        std::lock_guard lock(m_mutex);
        std::vector<PROCESS_MSG> out;
        out.swap(m_sent);
        return out;
    }
    // Takes no lock of its own: Sent() locks the mutex, which is not recursive, and the loop runs
    // over the copy.
    std::vector<int> Types() const
    {
        std::vector<int> t;
        for (const PROCESS_MSG& m : Sent())
            t.push_back(m.type);
        return t;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<PROCESS_MSG> m_sent;
    int m_lastId = 0;
};

// Both handles send into the one sink, so commands from either appear in a single order. The
// handles and the hub are singletons that outlive a test unless TearDown resets them.
class HandleFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failure here leaves SetUp at once; the test body is then skipped, but TearDown still
        // runs.
        ASSERT_TRUE(m_root.Open());
        m_store = m_root.Store();
        // Each right is a bit number in the mask, and only these two are granted. A test of
        // another right, or of a refusal, has to change the mask itself.
        m_store->GetUserInfo()->UserPower = (1 << RIGHT_REAL_MONITOR) | (1 << RIGHT_PTZ);
        m_hub = CRuntimeState::Instance();
        for (int i = 0; i < CRuntimeState::kLiveWindows; ++i) {
            m_cells.push_back(std::make_unique<QWidget>());
            // The hub gets a bare pointer while m_cells keeps ownership, and the index in m_cells
            // is the live window number.
            m_hub->SetLiveWndHandle(m_cells.back().get(), i);
        }
        m_handle = CRealPlayHandle::Instance();
        m_handle->SetCommandSender([this](PROCESS_MSG& m) { return m_sink.Send(m); });
        // Both callbacks only record what they are given, for tests to read in m_indexed and
        // m_recycles; the first reports success each time.
        m_handle->SetStorageIndex({[this](const RECORD_FILE_INFO& f) {
                                       m_indexed.push_back(f);
                                       return true;
                                   },
                                   [this](bool picture) { m_recycles.push_back(picture); }});
        CConfigureHandle::Instance()->SetCommandSender([this](PROCESS_MSG& m) { return m_sink.Send(m); });
    }
    void TearDown() override
    {
        // This singleton is not released here, and its sender captures the fixture, so it must be
        // cleared before the fixture is destroyed.
        CConfigureHandle::Instance()->SetCommandSender(nullptr);
        // The live handle and the hub go before the cells, whose pointers the hub was given, and
        // the store closes last.
        CRealPlayHandle::Release();
        CRuntimeState::Release();
        m_cells.clear();
        m_root.Close();
    }

    int AddDevice(bool loggedIn, bool svac = false, int type = DEVICE_TYPE_DVR)
    {
        ++m_devices;
        const std::string n = std::to_string(m_devices);
        const int id = AddTestDevice(TestDevice("dev" + n, "127.0.0." + n)
                                         .Port(0)
                                         .Type(type)
                                         .User("")
                                         .LoginHandle(loggedIn ? 11 : 0)
                                         .Svac(svac));
        if (loggedIn)
            m_store->SetDeviceState(id, DEVICE_STATE_LOGGED_IN);
        return id;
    }
    // Puts live window `i` in the state an open by `source` leaves.
    void Showing(int i, int device, int channel, int source = WND_OPEN_OPERATOR, int stream = 1)
    {
        // Only these fields are set; the rest of the window's state keeps what it held.
        m_hub->GetLiveWnd(i)->Update([&](PLAY_WND_STATE& s) {
            s.deviceId = device;
            s.channel = channel;
            s.state = WND_STATE_LIVE;
            s.playStatus = 1;
            s.source = source;
            s.stream = stream;
        });
    }
    PLAY_WND_STATE Wnd(int i) { return m_hub->GetLiveWnd(i)->Get(); }
    // The index is not checked, so i must be below kLiveWindows.
    int32_t Id(int i) { return static_cast<int32_t>(CIdRegistry::Instance().RegisterWindow(m_cells[static_cast<size_t>(i)].get())); }
    // The messages the hub's UI queue holds (log lines, linkage notices), oldest first.
    std::vector<PROCESS_MSG> Queued()
    {
        // Reading removes the messages, so a second call returns only what was queued since. The
        // loop ends at the first nonzero result.
        std::vector<PROCESS_MSG> out;
        PROCESS_MSG m;
        while (m_hub->TakeFirstMessage(&m) == 0)
            out.push_back(m);
        return out;
    }

    TestStore m_root;
    CDataManager* m_store = nullptr;
    CRuntimeState* m_hub = nullptr;
    CRealPlayHandle* m_handle = nullptr;
    CommandRecorder m_sink;
    std::vector<RECORD_FILE_INFO> m_indexed;
    std::vector<bool> m_recycles;
    std::vector<std::unique_ptr<QWidget>> m_cells;
    int m_devices = 0;
};
