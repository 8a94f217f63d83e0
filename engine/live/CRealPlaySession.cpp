/*
 * Runs one live stream from a device adapter into a decode channel and keeps the state needed to
 * tear it down again. Open prepares the channel first and starts the adapter last; from then on
 * the adapter's thread pushes data through RealDataProc into the channel that m_port names. Close
 * undoes this once no main window is left, finishing a running recording before the stream goes,
 * and ends in Reset. The other calls look up the channel through m_port each time and do nothing,
 * or return false, when there is none.
 */
#include "engine/live/CRealPlaySession.h"

#include "core/log/CLogManager.h"
#include "core/store/CDataManager.h"
#include "core/util/CClock.h"
#include "core/util/CIdRegistry.h"
#include "core/util/PrivateFiles.h"
#include "engine/decode/CDecodeChannel.h"
#include "engine/decode/CDecodeChannelManage.h"
#include "engine/live/LiveFileName.h"
#include "engine/login/CDeviceSdks.h"
#include "platform/playapi/playapi.h"

#include <QDateTime>
#include <QDir>

#include <algorithm>
#include <cstring>

namespace {

// The play library's volume runs 0-65535; the live view's level 0-10.
constexpr int kVolumeStep = 6553;

int DisplayModeOf(int showType)
{
    switch (showType) {
    case 2:
        return 1;  // picture in picture
    case 3:
        return 2;  // two windows
    default:
        return 0;
    }
}

// Both SVAC records from the show type, the password (at most 15 bytes and a terminator) and
// the ROI flag; every other byte zero.
void SetSvacRecords(CDecodeChannel* channel, int showType, const char* password, size_t passwordLength, bool roi)
{
    PlayApi_DisplayModeParam mode{};
    mode.mode = DisplayModeOf(showType);
    channel->SetParam(PLAYAPI_PARAM_DISPLAY_MODE, &mode);
    PlayApi_DecodeParam decode{};
    // The record starts zeroed and the copy stops one byte short of the field, so the password
    // stays terminated even when the source fills its whole field without a terminator.
    std::memcpy(decode.password, password, std::min(passwordLength, sizeof decode.password - 1));
    decode.roi = roi ? 1 : 0;
    channel->SetParam(PLAYAPI_PARAM_DECODE, &decode);
}

// The widget behind a window id of the commands; null for 0 and for a window that is gone.
QWidget* WindowOf(int32_t id)
{
    return id == 0 ? nullptr : CIdRegistry::Instance().Window(static_cast<uint32_t>(id));
}

}  // namespace

CRealPlaySession::CRealPlaySession(int deviceId, int channel) : m_deviceId(deviceId), m_channel(channel) {}

CRealPlaySession::~CRealPlaySession()
{
    // A non-zero handle means the adapter may still call into this object, so real play has to be
    // stopped before the members go away. After an explicit full Close the handle is 0 and nothing
    // is done twice.
    if (m_handle != 0)
        Close();
}

CDecodeChannel* CRealPlaySession::PortChannel() const
{
    // Loaded once, so the range test and the lookup use the same value even if the session's
    // thread changes the port while the stream thread is here.
    const int port = m_port.load();
    return port < 0 ? nullptr : CDecodeChannelManage::Instance()->GetChannel(port);
}

bool CRealPlaySession::ChannelOpen() const
{
    CDecodeChannel* channel = PortChannel();
    return channel && channel->IsOpen();
}

bool CRealPlaySession::Open(int32_t window, int32_t partner, int)
{
    CDecodeChannelManage* pool = CDecodeChannelManage::Instance();
    int port = -1;
    if (pool->GetFreePort(&port) != 0)
        return false;
    // Set before real play starts, because OnRealData finds its channel through m_port and data
    // may arrive before StartRealPlay has returned. GetFreePort only names a port; it counts as
    // taken from SetPortFree(port, 0) further down.
    m_port = port;

    const CDataManager::DevicePtr device = CDataManager::Instance()->GetDevice(m_deviceId);
    IDeviceSdk* sdk = device ? CDeviceSdks::Get(device->DevFac) : nullptr;
    CDecodeChannel* channel = PortChannel();
    if (!device || !sdk || !channel) {
        // The port was never taken: leave nothing that points at it, since the next session may
        // take it.
        m_port = -1;
        return false;
    }

    if (QWidget* w = WindowOf(window))
        channel->AddWindow(w, WindowOf(partner));
    // Play is tried only when the stream opened. Both come before StartRealPlay, so the first
    // block from the adapter meets a channel that is already playing.
    bool ok = channel->OpenStream(device->DevFac, 1) && channel->Play();
    if (ok) {
        SVAC_INFO svac{};
        // The store answers 0 on success. The password and display mode are set before data flows,
        // so they are in place for the first block; a stream not marked SVAC keeps the channel's
        // settings.
        if (CDataManager::Instance()->GetSvacInfo(m_deviceId, m_channel, &svac) == 0 && svac.svacStream) {
            SetSvacRecords(channel, svac.showType, svac.decodePassword,
                           strnlen(svac.decodePassword, sizeof svac.decodePassword), svac.roiShown != 0);
        }
        const int handle = sdk->StartRealPlay(device->LoginHandle, m_channel, m_streamType, 0,
                                              &CRealPlaySession::RealDataProc, this);
        if (handle != 0) {
            m_handle = handle;
            // Remembered for Close, which needs the adapter even when the device has left the
            // store by then.
            m_factory = device->DevFac;
            pool->SetPortFree(port, 0);
            return true;
        }
        ok = false;
    }
    // Reached when the play library or the adapter refused. The port was not marked as taken, so
    // undoing the channel and forgetting the port is enough; there is no SetPortFree to reverse.
    channel->CloseStream();
    channel->Stop(0);
    channel->ClearWindows();
    m_port = -1;
    return false;
}

// Works in two stages: a non-zero window is detached first, and while other main windows remain
// their count is returned and the stream runs on. With none left, or with window 0, the whole
// stream is torn down and 0 is returned. For example, with two windows attached, closing the first
// returns 1 and closing the second stops real play.
int CRealPlaySession::Close(int32_t window, int32_t partner, bool* stoppedRecording)
{
    if (stoppedRecording)
        *stoppedRecording = false;
    const CDataManager::DevicePtr device = CDataManager::Instance()->GetDevice(m_deviceId);
    // A device that left the store while it streamed is still stopped, through the adapter that
    // opened the stream: the adapter would otherwise keep calling into this session.
    if (!device && m_handle == 0)
        return 0;
    const int factory = device ? device->DevFac : m_factory;
    const int loginHandle = device ? device->LoginHandle : 0;
    CDecodeChannel* channel = PortChannel();
    if (window != 0) {
        if (!channel)
            return 0;
        m_openers.erase(window);
        const int left = channel->RemoveWindow(WindowOf(window), WindowOf(partner));
        if (left > 0)
            return left;
    }
    // Has to come before the stream is closed and before Reset: StopRecord reaches the channel
    // through m_port and needs the stream open to complete the file.
    if (m_recording && channel) {
        StopRecord();
        if (stoppedRecording)
            *stoppedRecording = true;
    }
    if (IDeviceSdk* sdk = CDeviceSdks::Get(factory)) {
        // The adapter is stopped ahead of the channel, so the source of the data ends before the
        // stream that receives it is closed.
        if (m_handle != 0)
            sdk->StopRealPlay(m_handle, loginHandle, m_channel);
        if (channel) {
            channel->Stop(0);
            channel->CloseStream();
            if (window == 0)
                channel->ClearWindows();
        }
    }
    if (m_port.load() >= 0)
        CDecodeChannelManage::Instance()->SetPortFree(m_port.load(), 1);
    // Clears the handle and port, so a repeated Close or the destructor finds nothing left to
    // stop, and late data finds no channel.
    Reset();
    return 0;
}

void CRealPlaySession::AddWindow(int32_t window, int32_t partner)
{
    QWidget* w = WindowOf(window);
    if (CDecodeChannel* channel = PortChannel(); w && channel && channel->IsOpen())
        channel->AddWindow(w, WindowOf(partner));
}

bool CRealPlaySession::ShowsWindow(int32_t window) const
{
    QWidget* w = WindowOf(window);
    CDecodeChannel* channel = PortChannel();
    return w && channel && channel->HasWindow(w);
}

void CRealPlaySession::NoteOpener(int32_t window, int source)
{
    // Keyed by window id: noting the same window again replaces its source, so a window counts for
    // one opener at a time.
    if (window != 0)
        m_openers[window] = source;
}

bool CRealPlaySession::HasOpener(int source) const
{
    return std::any_of(m_openers.begin(), m_openers.end(), [source](const auto& entry) { return entry.second == source; });
}

// The stream type goes back to 0 as well, so a caller that wants another type sets it again before
// the next Open. The byte counter and the refusal flag are kept.
void CRealPlaySession::Reset()
{
    m_openers.clear();
    m_handle = 0;
    m_streamType = 0;
    m_recording = false;
    m_port = -1;
}

void CRealPlaySession::RealDataProc(int32_t realHandle, int32_t dataType, char* data, int32_t length, void* user)
{
    if (user)
        static_cast<CRealPlaySession*>(user)->OnRealData(realHandle, dataType, data, length);
}

void CRealPlaySession::OnRealData(int32_t, int32_t, const char* data, int32_t length)
{
    // The adapter's buffer is passed on as it is: the play library copies what it keeps.
    if (length > 0)
        m_receivedBytes.fetch_add(static_cast<uint64_t>(length), std::memory_order_relaxed);
    // The play library keeps a live stream live by dropping whole frames itself; it refuses
    // only a block larger than its whole buffer, which is lost (and said so once).
    if (CDecodeChannel* channel = PortChannel(); channel && !channel->InputData(data, length) &&
                                                 !m_refusalReported.exchange(true))
        ORVANE_LOG(LOG_WARNING,
                   "live stream of device %d channel %d: a block of %d bytes did not fit the play library's buffer",
                   m_deviceId, m_channel + 1, length);
}

// ---- Recording and pictures -----------------------------------------------------------------

bool CRealPlaySession::StartRecord(int fileType)
{
    STORAGE_CONFIG storage;
    CDataManager::Instance()->GetStorageConfig(&storage);
    m_recordFolder = storage.HandleRecordPath;
    if (!m_recordFolder.isEmpty())
        MakeFolder(m_recordFolder);

    const CDataManager::DevicePtr device = CDataManager::Instance()->GetDevice(m_deviceId);
    if (!device)
        return false;
    // One clock reading serves both the file name, in local time, and m_recordStart, in UTC
    // seconds, so the two describe the same moment.
    const int64_t nowMs = CClock::Current().UtcMs();
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(nowMs).toLocalTime();
    const QString deviceName =
        SafeFileNamePart(QString::fromUtf8(device->DevName, strnlen(device->DevName, sizeof device->DevName)));
    // Factory 3, a device named Gate and channel index 0 give "03_Gate_1_", followed by the local
    // time stamp and the extension.
    const QString name = QString::asprintf("%02d_", device->DevFac) + deviceName + QLatin1Char('_') +
                         QString::number(m_channel + 1) + QLatin1Char('_') +
                         now.toString(QStringLiteral("yyyyMMdd_hhmmss")) + QStringLiteral(".h264");
    const QString path = PathInsideFolder(m_recordFolder, name);
    if (path.isEmpty())
        return false;

    CDecodeChannel* channel = PortChannel();
    if (!channel)
        return false;
    m_recording = channel->StartDataRecord(path, fileType);
    // Name, start time and failure flag change only when the recording really began; after a
    // refusal they still describe the previous one.
    if (m_recording) {
        m_recordFailed = false;
        m_recordFileName = name;
        m_recordStart = static_cast<uint32_t>(nowMs / 1000);
    }
    return m_recording;
}

bool CRealPlaySession::StopRecord()
{
    CDecodeChannel* channel = PortChannel();
    if (!channel)
        return false;
    // Without a channel the call returns above and leaves the recording state as it was. Here the
    // flag drops even when the file fails, and the failure is kept in m_recordFailed.
    m_recording = false;
    m_recordStop = static_cast<uint32_t>(CClock::Current().UtcSeconds());
    m_recordFailed = !channel->StopDataRecord();
    return !m_recordFailed;
}

bool CRealPlaySession::CatchPic(const char* path, int pictureType)
{
    CDecodeChannel* channel = PortChannel();
    return channel && channel->CatchPic(path, pictureType);
}

bool CRealPlaySession::PlaySound()
{
    CDecodeChannel* channel = PortChannel();
    return channel && channel->PlaySound();
}

bool CRealPlaySession::SetColor(int brightness, int contrast, int saturation, int hue)
{
    CDecodeChannel* channel = PortChannel();
    return channel && channel->IsOpen() && channel->SetColor(brightness, contrast, saturation, hue);
}

bool CRealPlaySession::GetColor(int* brightness, int* contrast, int* saturation, int* hue)
{
    CDecodeChannel* channel = PortChannel();
    if (!channel || !channel->IsOpen())
        return false;
    return channel->GetColor(brightness, contrast, saturation, hue);
}

bool CRealPlaySession::SetVolume(int level)
{
    CDecodeChannel* channel = PortChannel();
    return channel && channel->SetVolume(level * kVolumeStep);
}

bool CRealPlaySession::GetVolume(int* level)
{
    CDecodeChannel* channel = PortChannel();
    if (!channel || !level)
        return false;
    const int volume = channel->GetVolume() & 0xFFFF;
    // Rounded, so each level that SetVolume wrote (level x 6553) reads back as itself, 0 too.
    *level = (volume * 10 + 65535 / 2) / 65535;
    return true;
}

void CRealPlaySession::SetDrawRect(int32_t window, int left, int top, int right, int bottom)
{
    if (CDecodeChannel* channel = PortChannel(); channel && channel->IsOpen())
        channel->SetDrawRect(WindowOf(window), left, top, right, bottom);
}

void CRealPlaySession::SetZoomRect(int32_t window, int left, int top, int right, int bottom, bool enable)
{
    if (CDecodeChannel* channel = PortChannel(); channel && channel->IsOpen())
        channel->SetZoomRect(WindowOf(window), left, top, right, bottom, enable);
}

bool CRealPlaySession::SetSvacParam(int showType, const uint8_t* block, int32_t window, int32_t partner)
{
    CDecodeChannel* channel = PortChannel();
    if (!channel || !block)
        return false;
    // A window without a partner is passed in the partner position with a null main window, so
    // only its secondary picture is removed and main windows stay attached.
    if (window != 0 && partner == 0)
        channel->RemoveWindow(nullptr, WindowOf(window));
    else if (QWidget* w = WindowOf(window))
        channel->AddWindow(w, WindowOf(partner));
    const char* password = reinterpret_cast<const char*>(block);
    // The scan stops at 16 bytes because the password may fill its part of the block with no
    // terminator, and byte 16 is already the ROI flag.
    SetSvacRecords(channel, showType, password, strnlen(password, 16), block[16] != 0);
    return true;
}
