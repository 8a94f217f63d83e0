#include "engine/playback/CPlaybackSession.h"

#include "core/log/CLogManager.h"
#include "core/store/CDataManager.h"
#include "core/task/CTaskParamManager.h"
#include "core/thread/CMyThread.h"
#include "core/util/CClock.h"
#include "engine/login/CDeviceSdks.h"
#include "engine/playback/IPlaybackChannel.h"
#include "engine/playback/IPlaybackListener.h"
#include "engine/services/CDesktopOpener.h"
#include "platform/playapi/playapi.h"

#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>

namespace {

// The watchdog gives a download this long without progress before it reports the stall.
constexpr int64_t kStallMs = 30000;
// How often a reader waiting for room in a full port offers its block again (the play library
// tells nobody when it has room).
constexpr auto kFlowRetry = std::chrono::milliseconds(5);
// A playback whose picture stands still above this per mille ...
constexpr int kNearEndPerMille = 900;
// ... for longer than this has reached its end.
constexpr int64_t kEndHoldMs = 30000;
// A stalled download that had more than this per mille counts as finished.
constexpr uint64_t kAlmostDonePerMille = 950;
// Idle passes of the position loop.
constexpr int64_t kPositionIdleMs = 10;

int64_t NowMs() { return CClock::Current().SteadyMs(); }

// Where a start at `perMille` of the span begins (single precision, as the device expects). A
// start at the very end plays the last second: the span from the end to the end is empty, and
// a device refuses it, which would leave the playback stopped without ever reaching its end.
int32_t StartAt(int32_t begin, int32_t end, int perMille)
{
    if (begin >= end)
        return begin;
    const int32_t at =
        begin + static_cast<int32_t>(static_cast<float>(end - begin) * (static_cast<float>(perMille) / 1000.0f));
    return std::min(at, end - 1);
}

// Display mode of SetParam 10 for an SVAC show type.
int32_t DisplayModeFor(int32_t showType, bool hasPartner)
{
    switch (showType) {
    case 2:
        return 1;
    case 3:
        return hasPartner ? 2 : 1;
    default:
        return 0;
    }
}

}  // namespace

CPlaybackSession::CPlaybackSession(IPlaybackListener* listener) : m_listener(listener) {}

CPlaybackSession::~CPlaybackSession()
{
    StopPositionThread();
    Stop();
}

QString CPlaybackSession::TargetFileName() const
{
    std::lock_guard lock(m_fileMutex);
    return m_targetFile.fileName();
}

IDeviceSdk* CPlaybackSession::Adapter() const { return CDeviceSdks::Get(m_factory.load()); }

IPlaybackChannel* CPlaybackSession::DecodeChannel() const
{
    const int window = m_window.load();
    return window < 0 ? nullptr : CPlaybackChannels::Get(window + kPlaybackPortBase);
}

int CPlaybackSession::OpenTargetFile(const QString& path, bool doNotOpen)
{
    std::lock_guard lock(m_fileMutex);
    if (m_targetFile.isOpen())
        m_targetFile.close();
    m_targetFile.setFileName(path);
    // Truncate: a download into an older, longer file must not keep that file's tail.
    if (!doNotOpen && !m_targetFile.open(QIODevice::ReadWrite | QIODevice::Truncate))
        return -9;
    return 0;
}

IPlaybackChannel* CPlaybackSession::OpenChannel(int window, int32_t windowHandle, int32_t partnerHandle, int factory)
{
    IPlaybackChannel* channel = CPlaybackChannels::Get(window + kPlaybackPortBase);
    if (!channel)
        return nullptr;
    channel->AddWindow(windowHandle, partnerHandle);
    if (!channel->OpenStream(factory, 0) || !channel->Play()) {
        CloseChannel(channel);
        return nullptr;
    }
    return channel;
}

void CPlaybackSession::CloseChannel(IPlaybackChannel* channel)
{
    if (!channel)
        return;
    channel->Stop();  // also takes the windows off
    channel->CloseStream();
}

void CPlaybackSession::ApplySvacTo(IPlaybackChannel* channel, int windowIndex, bool hasPartner)
{
    SVAC_WND_INFO svac;
    if (CTaskParamManager::Instance()->GetSvacInfo(windowIndex, &svac) != 0)
        return;
    const PlayApi_DisplayModeParam mode{DisplayModeFor(svac.showType, hasPartner), 0};
    channel->SetParam(PLAYAPI_PARAM_DISPLAY_MODE, &mode);
    // The library's password field holds 16 bytes; the ROI flag follows it and is never
    // overwritten by a longer password.
    PlayApi_DecodeParam decode{};
    std::memcpy(decode.password, svac.decodePassword, strnlen(svac.decodePassword, sizeof decode.password));
    decode.roi = svac.roiShown ? 1 : 0;
    channel->SetParam(PLAYAPI_PARAM_DECODE, &decode);
}

CDataManager::DevicePtr CPlaybackSession::BeginStart(bool download, int32_t kind, int deviceId, int channel,
                                                     int taskId)
{
    m_download = download;
    auto device = CDataManager::Instance()->GetDevice(deviceId);
    if (!device)
        return nullptr;
    m_kind = kind;
    m_deviceId = deviceId;
    m_channel = channel;
    m_taskId = taskId;
    m_factory = device->DevFac;
    return device;
}

int32_t CPlaybackSession::Started(int32_t handle)
{
    if (handle == 0) {
        Reset();
        return 0;
    }
    m_handle = handle;
    StartPositionThread();
    return handle;
}

int32_t CPlaybackSession::StartByFile(bool download, const FILE_PLAY_TASK& task, bool byTimeInFile, int positionPerMille)
{
    const auto device = BeginStart(download, PLAYBACK_BY_FILE, task.deviceId, task.channel, task.taskId);
    if (!device)
        return 0;
    m_byTimeInFile = byTimeInFile;
    IDeviceSdk* sdk = Adapter();
    if (!sdk)
        return 0;
    const bool fileKnown = task.fileIndex >= 0 && static_cast<size_t>(task.fileIndex) < task.files.size();

    if (!download) {
        IPlaybackChannel* channel = OpenChannel(task.window, task.windowHandle, task.partnerWindowHandle, device->DevFac);
        if (!channel)
            return 0;
        ApplySvacTo(channel, task.window, task.partnerWindowHandle != 0);
        if (!fileKnown) {
            CloseChannel(channel);
            return 0;
        }
        const RECORD_FILE_INFO& file = task.files[static_cast<size_t>(task.fileIndex)];
        // Set before the stream starts: the callbacks and the loop read them.
        m_window = task.window;
        m_spanStart = file.beginTime;
        m_spanEnd = file.endTime;
        int32_t handle = 0;
        if (byTimeInFile) {
            handle = sdk->PlaybackByTime(device->LoginHandle, task.channel,
                                         StartAt(file.beginTime, file.endTime, positionPerMille), file.endTime,
                                         &PosCallback, &DataCallback, this);
        } else {
            handle = sdk->PlaybackByRecordFile(device->LoginHandle, task.channel, &file, &PosCallback,
                                               &DataCallback, this);
            if (handle != 0) {
                m_handle = handle;
                const auto offset = static_cast<int32_t>(static_cast<float>(file.fileSize) *
                                                         (static_cast<float>(positionPerMille) / 1000.0f));
                if (!sdk->SeekPlayBack(handle, -1, offset)) {
                    Stop();
                    return 0;
                }
            }
        }
        if (handle == 0)
            CloseChannel(channel);
        return Started(handle);
    }

    m_kind = DOWNLOAD_BY_FILE;
    if (!fileKnown) {
        Reset();
        return 0;
    }
    const RECORD_FILE_INFO& file = task.files[static_cast<size_t>(task.fileIndex)];
    int32_t handle = 0;
    if (!byTimeInFile) {
        m_downloadByRecordFile = true;
        const QByteArray path = TargetFileName().toUtf8();
        handle = sdk->DownLoadByRecordFile(device->LoginHandle, task.channel, &file, path.constData(), &PosCallback,
                                           this);
    } else {
        handle = sdk->PlaybackByTime(device->LoginHandle, task.channel, file.beginTime, file.endTime, &PosCallback,
                                     &DataCallback, this);
    }
    return Started(handle);  // a failed start closes the target file again
}

int32_t CPlaybackSession::StartByTime(bool download, const TIME_PLAY_TASK& task, int positionPerMille)
{
    const auto device = BeginStart(download, PLAYBACK_BY_TIME, task.deviceId, task.channel, task.taskId);
    if (!device)
        return 0;
    IDeviceSdk* sdk = Adapter();
    if (!sdk)
        return 0;

    if (!download) {
        IPlaybackChannel* channel = OpenChannel(task.window, task.windowHandle, task.partnerWindowHandle, device->DevFac);
        if (!channel)
            return 0;
        ApplySvacTo(channel, task.window, task.partnerWindowHandle != 0);
        m_window = task.window;
        m_spanStart = task.beginTime;
        m_spanEnd = task.endTime;
        const int32_t handle = sdk->PlaybackByTime(device->LoginHandle, task.channel,
                                                   StartAt(task.beginTime, task.endTime, positionPerMille),
                                                   task.endTime, &PosCallback, &DataCallback, this);
        if (handle == 0) {
            CloseChannel(channel);
            return Started(handle);
        }
        ORVANE_LOG(LOG_FINE, "playback by time of login %d channel %d from %d to %d in window %d (task %d)",
                   device->LoginHandle, task.channel, task.beginTime, task.endTime, task.window, task.taskId);
        return Started(handle);
    }

    m_kind = DOWNLOAD_BY_TIME;
    const int32_t handle = sdk->PlaybackByTime(device->LoginHandle, task.channel, task.beginTime, task.endTime,
                                               &PosCallback, &DataCallback, this);
    return Started(handle);  // a failed start closes the target file again
}

bool CPlaybackSession::Stop()
{
    const int32_t handle = m_handle.load();
    // Stopped even when the device has left the store meanwhile: a stream left running would
    // call back into a session that is about to be deleted.
    if (handle != 0) {
        ReleaseFlow(true);  // a reader waiting for room must not hold up the adapter's stop
        if (IDeviceSdk* sdk = Adapter()) {
            if (!m_download) {
                sdk->StopPlayback(handle);
                StopPositionThread();
                CloseChannel(DecodeChannel());
            } else {
                if (m_downloadByRecordFile)
                    sdk->StopDownLoad(handle);
                else
                    sdk->StopPlayback(handle);
                {
                    std::lock_guard lock(m_fileMutex);
                    m_targetFile.close();
                }
                if (m_openAfterStop)
                    CDesktopOpener::Open(QFileInfo(QStringLiteral("tmp.jpg")).absoluteFilePath());
            }
        }
    }
    Reset();
    return true;
}

void CPlaybackSession::Reset()
{
    m_handle = 0;
    m_kind = 0;
    m_taskId = 0;
    m_download = false;
    m_downloadByRecordFile = false;
    m_deviceId = 0;
    m_channel = 0;
    m_window = -1;
    m_paused = false;
    {
        std::lock_guard lock(m_fileMutex);
        m_targetFile.close();
        m_targetFile.setFileName(QString());
    }
    m_total = 0;
    m_done = 0;
    m_lastReported = -1;
    m_factory = 2;
    m_byTimeInFile = false;
    m_stalled = false;
    m_lastReportMs = 0;
    m_spanStart = 0;
    m_spanEnd = 0;
    m_lastProgressMs = 0;
    m_progressArmed = false;
    m_endCheckPosition = 0;
    m_endCheckMs = 0;
    m_endDeclared = false;
    m_streamEnded = false;
    m_openAfterStop = false;
    ReleaseFlow(false);
}

bool CPlaybackSession::Pause()
{
    const int32_t handle = m_handle.load();
    if (handle == 0 || !CDataManager::Instance()->GetDevice(m_deviceId.load()))
        return false;
    IDeviceSdk* sdk = Adapter();
    if (!sdk)
        return false;
    const bool pause = !m_paused;
    const bool done = sdk->PausePlayback(handle, pause);
    if (done)
        m_paused = pause;
    if (m_download || !done) {
        if (!done)
            ORVANE_LOG(LOG_WARNING, "the device did not %s playback %d", pause ? "pause" : "resume", handle);
        return done;
    }
    IPlaybackChannel* channel = DecodeChannel();
    if (!channel)
        return done;
    const bool paused = channel->Pause(pause);
    if (!paused)
        ORVANE_LOG(LOG_WARNING, "the play library did not %s playback %d", pause ? "pause" : "resume", handle);
    return paused;
}

bool CPlaybackSession::RestartByFile(int positionPerMille, const FILE_PLAY_TASK& task, int flag)
{
    // A download is not restarted: starting it again here would turn it into a playback.
    if (m_handle == 0 || flag == 0 || m_download)
        return false;
    const bool byTimeInFile = m_byTimeInFile;
    Stop();
    return StartByFile(false, task, byTimeInFile, positionPerMille) != 0;
}

bool CPlaybackSession::RestartByTime(int positionPerMille, const TIME_PLAY_TASK& task, int flag)
{
    if (m_handle == 0 || flag == 0 || m_download)
        return false;
    Stop();
    return StartByTime(false, task, positionPerMille) != 0;
}

bool CPlaybackSession::Speed(int direction)
{
    const int32_t handle = m_handle.load();
    if (handle == 0 || !CDataManager::Instance()->GetDevice(m_deviceId.load()))
        return false;
    IDeviceSdk* sdk = Adapter();
    return sdk && sdk->PlaybackControl(handle, direction, direction);
}

int CPlaybackSession::ApplySvac(int windowIndex, int32_t windowHandle, int32_t partnerHandle)
{
    if (m_handle == 0)
        return -1;
    SVAC_WND_INFO svac;
    if (CTaskParamManager::Instance()->GetSvacInfo(windowIndex, &svac) != 0)
        return 0;
    IPlaybackChannel* channel = CPlaybackChannels::Get(windowIndex + kPlaybackPortBase);
    if (!channel || !channel->IsOpen())
        return 0;
    if (windowHandle == 0 && partnerHandle != 0)
        channel->RemoveWindow(0, partnerHandle);
    else if (windowHandle != 0 && partnerHandle != 0)
        channel->AddWindow(windowHandle, partnerHandle);
    const PlayApi_DisplayModeParam mode{DisplayModeFor(svac.showType, true), 0};
    channel->SetParam(PLAYAPI_PARAM_DISPLAY_MODE, &mode);
    PlayApi_DecodeParam decode{};
    std::memcpy(decode.password, svac.decodePassword, strnlen(svac.decodePassword, sizeof decode.password));
    decode.roi = svac.roiShown ? 1 : 0;
    channel->SetParam(PLAYAPI_PARAM_DECODE, &decode);
    return 0;
}

// ---- Adapter callbacks ----------------------------------------------------------------------

void CPlaybackSession::PosCallback(int32_t, int32_t total, int32_t done, void* user)
{
    if (user)
        static_cast<CPlaybackSession*>(user)->OnPosition(total, done);
}

int32_t CPlaybackSession::DataCallback(int32_t, int32_t, char* data, int32_t length, void* user)
{
    return user ? static_cast<CPlaybackSession*>(user)->OnData(data, length) : 0;
}

void CPlaybackSession::OnPosition(int32_t total, int32_t done)
{
    if (total == 0)
        return;
    m_total = total;
    int32_t value = 0;
    if (done == -1) {
        // Finished: the watchdog has nothing left to wait for.
        m_done = total;
        m_progressArmed = false;
        value = kPlaybackFinished;
        // A playback ends once its window has shown what came (the position loop decides).
        if (!m_download)
            m_streamEnded = true;
    } else if (done < 0) {
        // The adapter could not go on (a download it could not write): report it as failed
        // rather than as a negative position.
        m_progressArmed = false;
        if (m_download && m_listener)
            m_listener->OnPlaybackEvent(PLAYBACK_EVENT_FAILED, this, 0);
        return;
    } else {
        m_done = done;
        m_lastProgressMs = NowMs();
        m_progressArmed = true;
        value = static_cast<int32_t>(static_cast<double>(done) / static_cast<double>(total) * 1000.0);
    }
    // A download reports each change of its per mille, not every block.
    if (m_download && m_listener && m_lastReported.exchange(value) != value)
        m_listener->OnPlaybackEvent(PLAYBACK_EVENT_POSITION, this, value);
}

int32_t CPlaybackSession::OnData(const char* data, int32_t length)
{
    if (!data || length <= 0)
        return 0;
    if (m_download) {
        std::lock_guard lock(m_fileMutex);
        if (!m_targetFile.isOpen())
            return 0;
        return static_cast<int32_t>(m_targetFile.write(data, length));
    }
    IPlaybackChannel* channel = DecodeChannel();
    if (!channel || !channel->IsOpen())
        return 0;
    // A full port paces the device: the adapter's reader waits here until the window has shown
    // enough to take the block, so a faster playback loses nothing and no frame is cut. Stop
    // releases the wait before it stops the adapter's stream.
    for (;;) {
        if (channel->InputData(data, length))
            return length;
        std::unique_lock lock(m_flowMutex);
        if (m_flowChanged.wait_for(lock, kFlowRetry, [this] { return m_flowReleased; }) || !channel->IsOpen())
            return 0;
    }
}

void CPlaybackSession::ReleaseFlow(bool released)
{
    {
        std::lock_guard lock(m_flowMutex);
        m_flowReleased = released;
    }
    m_flowChanged.notify_all();
}

// ---- Position thread ------------------------------------------------------------------------

void CPlaybackSession::StartPositionThread()
{
    if (m_positionThread && m_positionThread->isRunning())
        return;
    m_stopThread = false;
    if (!m_positionThread) {
        m_positionThread = std::make_unique<CMyThread>();
        m_positionThread->SetCallback(&CPlaybackSession::PositionLoop, this);
    }
    m_positionThread->start();
}

void CPlaybackSession::StopPositionThread()
{
    if (!m_positionThread)
        return;
    m_stopThread = true;
    m_positionThread->RequestStop();
    m_positionThread->wait();
}

int CPlaybackSession::PositionLoop(void* user)
{
    auto* self = static_cast<CPlaybackSession*>(user);
    while (!self->m_stopThread && !CMyThread::IsStopRequested()) {
        bool reported = false;
        // The idle sleep counts from the reading the pass acted on: a second that begins while
        // the pass runs is then seen at the next pass instead of being slept through.
        const int64_t now = NowMs();
        self->PositionPass(now, &reported);
        if (!reported)
            CMyThread::MSleepUntil(now + kPositionIdleMs);
    }
    return 0;
}

void CPlaybackSession::PositionPass(int64_t now, bool* reported)
{
    if (m_handle == 0 || !m_listener)
        return;
    if (now - m_lastReportMs < 1000)
        return;
    if (m_progressArmed && now - m_lastProgressMs >= kStallMs) {
        // Fires once; the next progress arms it again.
        m_stalled = true;
        m_progressArmed = false;
        if (m_download) {
            const uint64_t total = static_cast<uint32_t>(m_total.load());
            const uint64_t done = static_cast<uint32_t>(m_done.load());
            if (total != 0 && done * 1000 / total > kAlmostDonePerMille)
                m_listener->OnPlaybackEvent(PLAYBACK_EVENT_POSITION, this, kPlaybackFinished);
            else
                m_listener->OnPlaybackEvent(PLAYBACK_EVENT_FAILED, this, 0);
            *reported = true;
        }
    }
    if (m_download)
        return;
    if (m_paused) {
        m_endCheckMs = now;
        return;
    }
    int position = 0;
    const bool shown = GetPosition(&position);
    // Wherever the last picture stands: a seek to the very end leaves no picture at all, and a
    // stream that ends early leaves one below the near-end mark; neither would ever stand
    // still near the end.
    if (!m_endDeclared && PlayedOut()) {
        m_endDeclared = true;
        ORVANE_LOG(LOG_FINE, "playback %d played out at position %d", m_handle.load(), shown ? position : -1);
        m_listener->OnPlaybackEvent(PLAYBACK_EVENT_POSITION, this, kPlaybackFinished);
        m_lastReportMs = now;
        *reported = true;
        return;
    }
    if (shown) {
        CheckEnd(&position, now);
        m_listener->OnPlaybackEvent(PLAYBACK_EVENT_POSITION, this, position);
        m_lastReportMs = now;
        *reported = true;
    }
}

bool CPlaybackSession::GetPosition(int* perMille) const
{
    IPlaybackChannel* channel = DecodeChannel();
    if (!channel || !channel->IsOpen())
        return false;
    const int64_t start = m_spanStart;
    const int64_t end = m_spanEnd;
    if (start == 0 || end == 0 || start >= end)
        return false;
    int32_t frame[6] = {};
    int32_t written = 0;
    if (!channel->QueryInfo(PLAYAPI_QUERY_FRAME_TIME, reinterpret_cast<char*>(frame), sizeof frame, &written))
        return false;
    if (frame[0] <= 1970 || frame[1] == 0 || frame[2] == 0)
        return false;
    std::tm local{};
    local.tm_year = frame[0] - 1900;
    local.tm_mon = frame[1] - 1;
    local.tm_mday = frame[2];
    local.tm_hour = frame[3];
    local.tm_min = frame[4];
    local.tm_sec = frame[5];
    local.tm_isdst = -1;
    const int64_t t = std::mktime(&local);
    if (t <= start)
        *perMille = 0;
    else if (t >= end)
        *perMille = kPlaybackFinished;
    else
        *perMille = static_cast<int>(static_cast<uint64_t>(t - start) * 1000 / static_cast<uint64_t>(end - start));
    return true;
}

bool CPlaybackSession::PlayedOut() const
{
    if (!m_streamEnded)
        return false;
    IPlaybackChannel* channel = DecodeChannel();
    return !channel || !channel->IsOpen() || channel->IsDrained();
}

void CPlaybackSession::CheckEnd(int* position, int64_t nowMs)
{
    if (*position == m_endCheckPosition && *position > kNearEndPerMille && !m_endDeclared) {
        if (nowMs - m_endCheckMs > kEndHoldMs) {
            m_endCheckPosition = 0;
            m_endCheckMs = 0;
            m_endDeclared = true;
            ORVANE_LOG(LOG_FINE, "playback %d ended at position %d", m_handle.load(), *position);
            *position = kPlaybackFinished;
        }
        return;
    }
    m_endCheckPosition = *position;
    m_endCheckMs = nowMs;
}
