// A fresh data store, hub, task store and playback handle per test, with every command caught
// by a recorder and every prompt answered by the scripted prompt service; the playback windows'
// decode channels are stand-ins that keep what they were asked.
#pragma once

#include "core/db/CStorageInfoThread.h"
#include "core/hub/CRuntimeState.h"
#include "core/hub/ProcessCmd.h"
#include "core/task/CTaskParamManager.h"
#include "engine/playback/PlaybackTypes.h"
#include "engine/router/CCommandBus.h"
#include "liveview/handles/CPlayBackHandle.h"
#include "liveview/handles/LocalPlayChannel.h"
#include "shell/widgets/CScriptedPrompts.h"
#include "tests/support/TestStore.h"

#include <QDir>
#include <QSettings>

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <mutex>
#include <vector>

// Records what it is asked instead of decoding anything. Tests read the public fields directly;
// calls that have no field to fill simply report success.
class CStubLocalChannel final : public ILocalPlayChannel {
public:
    bool OpenFile(const QString& path) override
    {
        opened.push_back(path);
        open = true;
        return true;
    }
    bool CloseFile() override
    {
        // Only the open flag is reset; the recorded paths, position and counters survive a close,
        // so a test can still check them afterwards.
        open = false;
        return true;
    }
    bool FileHoldsPictures() override { return true; }
    void AddWindow(QWidget*, QWidget*) override {}
    int RemoveWindow(QWidget*, QWidget*) override { return 0; }
    // Fails before OpenFile and after CloseFile, which lets a test see a play that comes in the
    // wrong order.
    bool Play() override { return open; }
    bool Stop() override { return true; }
    bool Pause(bool) override { return true; }
    bool SetPlayPos(float p) override
    {
        position = p;
        return true;
    }
    // The comma operator counts the call first and then returns true, whatever the count.
    bool Fast() override { return ++fast, true; }
    bool Slow() override { return ++slow, true; }
    bool SetParam(int32_t, const void*) override { return true; }
    bool SetFileEndCallBack(PlayApi_FileEndCallback, void*) override { return true; }
    bool CatchPic(const char* path, int32_t) override
    {
        pictures.push_back(QString::fromUtf8(path));
        return true;
    }
    bool StartDataRecord(const QString& path, int32_t) override
    {
        clips.push_back(path);
        return true;
    }
    bool StopDataRecord() override { return true; }

    std::vector<QString> opened;
    std::vector<QString> pictures;
    std::vector<QString> clips;
    bool open = false;
    // -1 until the first SetPlayPos, so a seek to 0 can be told from no seek.
    float position = -1;
    int fast = 0;
    int slow = 0;
};

class CStubLocalChannels final : public CLocalPlayChannels::Source {
public:
    ILocalPlayChannel* Get(int port) override
    {
        // Ports map to windows by their distance from the base: base + 3 gives channels[3], while
        // base + 4 or base - 1 gives null. The returned pointer stays owned by this object.
        const int w = port - kPlaybackPortBase;
        return w >= 0 && w < 4 ? &channels[static_cast<size_t>(w)] : nullptr;
    }
    std::array<CStubLocalChannel, 4> channels;
};

class PlaybackFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.Open());
        m_store = m_root.Store();
        {
            // The inner block matters: QSettings writes its values to disk at the latest when it
            // is destroyed, which must happen before ReadConfig below.
            QSettings ini(m_root.filePath("User/tester/Config.ini"), QSettings::IniFormat);
            ini.setValue("Storage/PicturePath", Folder("pictures"));
            ini.setValue("Storage/HandleRecordPath", Folder("records"));
            ini.setValue("Storage/RemoteRecordPath", Folder("downloads"));
        }
        ASSERT_TRUE(m_store->ReadConfig());
        // Each right is a bit position, and the assignment replaces the whole mask, so the user
        // holds these two rights alone.
        m_store->GetUserInfo()->UserPower = (1 << RIGHT_REAL_MONITOR) | (1 << RIGHT_PLAYBACK);
        // The message comes by reference and is numbered before it is copied, so the sender and
        // the record see the same id. Ids start at 1; messages that are not requests keep the id
        // they came with. Nothing is answered here: a test makes the answer with Reply and
        // delivers it itself.
        CCommandBus::Install([this](PROCESS_MSG& m) {
            std::lock_guard lock(m_sentMutex);
            if (m.kind == MSG_KIND_REQUEST)
                m.id = ++m_lastId;
            m_sent.push_back(m);
            return 0;
        });
        CLocalPlayChannels::Install(&m_channels);
        CPlayBackHandle::Instance();
    }
    void TearDown() override
    {
        // Stopping comes first, while the recorder and the stub channels are still installed to
        // take what it sends. Both must be uninstalled before the fixture dies, since the recorder
        // captures this and the channels are a member.
        CPlayBackHandle::Instance()->StopAll();
        CPlayBackHandle::Release();
        CLocalPlayChannels::Install(nullptr);
        CCommandBus::Install({});
        CStorageInfoThread::Release();
        CTaskParamManager::Release();
        CRuntimeState::Release();
        m_root.Close();
    }

    QString Folder(const char* name) const { return QDir(m_root.path()).absoluteFilePath(name); }

    int AddDevice(const char* name, int channels, bool loggedIn = true, int factory = 1)
    {
        // The counter gives each device its own address: the last part is 11 for the first device,
        // 12 for the second.
        const int id = AddTestDevice(TestDevice(name, "127.0.0." + std::to_string(++m_devices + 10))
                                         .Channels(channels)
                                         .Factory(factory));
        EXPECT_GT(id, 0);
        if (loggedIn)
            LogIn(id, true);
        return id;
    }
    void LogIn(int id, bool in)
    {
        // Handle and state are changed together, so the store never stays with a logged-in device
        // whose handle is 0.
        m_store->ModifyDevice(id, [in](DEVICE_INFO& d) { d.LoginHandle = in ? 5 : 0; });
        m_store->SetDeviceState(id, in ? DEVICE_STATE_LOGGED_IN : DEVICE_STATE_LOGGED_OUT);
    }

    std::vector<PROCESS_MSG> Sent()
    {
        // Returns a copy made under the lock, so callers can loop over it while more commands
        // arrive.
        std::lock_guard lock(m_sentMutex);
        return m_sent;
    }
    std::vector<PROCESS_MSG> Take()
    {
        std::lock_guard lock(m_sentMutex);
        std::vector<PROCESS_MSG> out;
        // Swapping empties the record, so the next Take or Sent holds only later commands. Request
        // ids go on counting.
        out.swap(m_sent);
        return out;
    }
    std::vector<PROCESS_MSG> SentOf(int type)
    {
        std::vector<PROCESS_MSG> out;
        // Filters the copy from Sent without locking here: the mutex is not recursive. Sending
        // order is kept, so back() is the latest command of that type.
        for (const PROCESS_MSG& m : Sent())
            if (m.type == type)
                out.push_back(m);
        return out;
    }
    static PROCESS_MSG Reply(const PROCESS_MSG& request, int result)
    {
        // Copying the request keeps its id, type and parameters, by which the answer can be
        // matched to it.
        PROCESS_MSG r = request;
        r.kind = MSG_KIND_REPLY;
        r.result = result;
        return r;
    }
    static PROCESS_MSG Event(int event, int kind, int taskId, int value)
    {
        PROCESS_MSG n = PROCESS_MSG::Make(NOTICE_PLAYBACK_EVENT, MSG_KIND_NOTICE);
        n.Set(MsgPlaybackEvent::Event, event);
        n.Set(MsgPlaybackEvent::PlaybackKind, kind);
        n.Set(MsgPlaybackEvent::TaskId, taskId);
        n.Set(MsgPlaybackEvent::Value, value);
        return n;
    }
    static RECORD_FILE_INFO File(int device, int channel, int32_t begin, int32_t end, const QString& path = {},
                                 uint8_t picture = 0)
    {
        // Zeroing the struct also ends filePath with a null, because the copy below leaves at
        // least the last byte untouched.
        RECORD_FILE_INFO f{};
        f.deviceId = device;
        f.channel = static_cast<uint8_t>(channel);
        f.beginTime = begin;
        f.endTime = end;
        f.picture = picture;
        f.fileSize = 2048;
        // Without a path the name comes from the begin time alone: begin 1000 gives rec_1000.dav,
        // so records of two channels with the same begin share a name.
        const QByteArray name = (path.isEmpty() ? QStringLiteral("rec_%1.dav").arg(begin) : path).toUtf8();
        std::memcpy(f.filePath, name.constData(), std::min<size_t>(static_cast<size_t>(name.size()), sizeof f.filePath - 1));
        return f;
    }

    TestStore m_root;
    CDataManager* m_store = nullptr;
    CScriptedPrompts m_prompts;
    CStubLocalChannels m_channels;
    // Guards m_sent and m_lastId, both changed by the recorder on whichever thread sends a
    // command.
    std::mutex m_sentMutex;
    std::vector<PROCESS_MSG> m_sent;
    int m_lastId = 0;
    int m_devices = 0;
};
