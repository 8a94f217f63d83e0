/*
 * Owns the decode channels, hands out live ports and turns password errors into notices.
 * CreateChannels must run before GetChannel can return anything, and it passes the pool itself as
 * the callback's user pointer, so the pool has to outlive those callbacks. The talk audio
 * functions bypass the channels: they fetch the play library by index and return false when there
 * is none.
 */
#include "engine/decode/CDecodeChannelManage.h"

#include "core/log/CLogManager.h"
#include "core/hub/CRuntimeState.h"
#include "core/hub/ProcessCmd.h"
#include "core/util/CClock.h"
#include "engine/decode/CDecodeSoftChannel.h"
#include "engine/decode/CPlaySdks.h"
#include "engine/play/CPlaySdk.h"


namespace {

// Sound ports hold little: 1 MB is many seconds of 8 kHz audio.
constexpr int32_t kAudioBufferBytes = 1024000;
constexpr int32_t kAudioDisplayBuffers = 6;
// A repeated password error of one port reaches the user at most once in this many seconds.
constexpr int64_t kErrorRepeatSeconds = 10;

std::mutex g_instanceMutex;
std::unique_ptr<CDecodeChannelManage> g_instance;

}  // namespace

CDecodeChannelManage* CDecodeChannelManage::Instance()
{
    std::lock_guard lock(g_instanceMutex);
    if (!g_instance)
        g_instance = std::make_unique<CDecodeChannelManage>();
    return g_instance.get();
}

// The pool is moved out under the lock but destroyed after it is released, so the channels'
// destructors do not run inside g_instanceMutex. Pointers obtained earlier from Instance dangle
// afterwards.
void CDecodeChannelManage::Release()
{
    std::unique_ptr<CDecodeChannelManage> doomed;
    {
        std::lock_guard lock(g_instanceMutex);
        doomed = std::move(g_instance);
    }
}

CDecodeChannelManage::CDecodeChannelManage(CRuntimeState* hub)
    : m_hub(hub)
{
    // The array has no initialiser of its own; without this the ports would start with
    // indeterminate flags.
    m_free.fill(1);
}

CDecodeChannelManage::~CDecodeChannelManage() = default;

bool CDecodeChannelManage::CreateChannels(int count)
{
    if (count > kMaxChannels)
        return false;
    m_count = count < 0 ? 0 : count;
    for (int port = 0; port < m_count; ++port) {
        // Existing channels are kept, so a repeated call does not invalidate pointers already
        // handed out.
        if (m_channels[port])
            continue;
        m_channels[port] = std::make_unique<CDecodeSoftChannel>(port);
        // The result can be ignored: the channel remembers the callback and tries again when
        // opening a stream or file selects its library.
        m_channels[port]->SetNeedDecodePasswordCallbackFun(&CDecodeChannelManage::DecodePasswordCallback, this);
    }
    return true;
}

CDecodeChannel* CDecodeChannelManage::GetChannel(int port) const
{
    if (port < 0 || port >= m_count)
        return nullptr;
    return m_channels[port].get();
}

// With ports 0 and 1 taken this gives 2, and gives 2 again until SetPortFree(2, 0) is called. On
// -1 `port` is left untouched.
int CDecodeChannelManage::GetFreePort(int* port)
{
    std::lock_guard lock(m_freeMutex);
    for (int i = 0; i < kLivePorts; ++i) {
        if (m_free[i] != 0) {
            if (port != nullptr)
                *port = i;
            return 0;
        }
    }
    return -1;
}

int CDecodeChannelManage::SetPortFree(int port, int free)
{
    if (port < 0 || port >= kLivePorts)
        return 0;
    std::lock_guard lock(m_freeMutex);
    m_free[port] = free != 0 ? 1 : 0;
    return 0;
}

bool CDecodeChannelManage::OpenAudioPort(int port, int playSdkIndex)
{
    CPlaySdk* sdk = CPlaySdks::Get(playSdkIndex);
    if (sdk == nullptr)
        return false;
    if (!sdk->OpenStream(port, nullptr, 0, kAudioBufferBytes))
        return false;
    // StartPlay is last in the chain, so a failure here leaves only the stream to close; if
    // PlaySound fails, playing is stopped first.
    if (sdk->SetStreamOpenMode(port, PLAYAPI_STREAM_REALTIME) && sdk->SetDisplayBuf(port, kAudioDisplayBuffers) &&
        sdk->StartPlay(port, 0)) {
        if (sdk->PlaySound(port))
            return true;
        sdk->StopPlay(port);
    }
    sdk->CloseStream(port);
    return false;
}

bool CDecodeChannelManage::CloseAudioPort(int port, int playSdkIndex)
{
    CPlaySdk* sdk = CPlaySdks::Get(playSdkIndex);
    if (sdk == nullptr)
        return false;
    // Each result is stored before they are combined; chaining the calls with && would skip
    // CloseStream after an earlier failure.
    const bool sound = sdk->StopSound();
    const bool play = sdk->StopPlay(port);
    const bool close = sdk->CloseStream(port);
    return sound && play && close;
}

bool CDecodeChannelManage::InputAudio(int port, int playSdkIndex, const char* data, int32_t length)
{
    CPlaySdk* sdk = CPlaySdks::Get(playSdkIndex);
    return sdk != nullptr && sdk->InputData(port, data, length);
}

bool CDecodeChannelManage::OpenAudioRecord(PlayApi_AudioRecordCallback callback, int32_t bitsPerSample,
                                           int32_t samplesPerSecond, int32_t blockBytes, int32_t reserved,
                                           void* user, int playSdkIndex)
{
    CPlaySdk* sdk = CPlaySdks::Get(playSdkIndex);
    return sdk != nullptr && sdk->OpenAudioRecord(callback, bitsPerSample, samplesPerSecond, blockBytes, reserved, user);
}

bool CDecodeChannelManage::CloseAudioRecord(int playSdkIndex)
{
    CPlaySdk* sdk = CPlaySdks::Get(playSdkIndex);
    return sdk != nullptr && sdk->CloseAudioRecord();
}

void CDecodeChannelManage::OnDecodeError(int port, int errorCode)
{
    if (port < 0 || port >= kMaxChannels)
        return;
    const auto now = static_cast<uint32_t>(CClock::Current().UtcSeconds());
    DECODE_ERROR_ENTRY& entry = m_errors[port];
    // A suppressed repeat does not move lastTime, so a lasting error is still reported now and
    // then: reported at second 100, it is dropped up to 110 and reported again from 111. A
    // different code passes at once. `reported` keeps a first error with code 0 from matching the
    // zeroed entry.
    if (entry.reported && entry.lastCode == errorCode &&
        static_cast<int64_t>(now) - static_cast<int64_t>(entry.lastTime) <= kErrorRepeatSeconds)
        return;
    entry.lastCode = errorCode;
    entry.lastTime = now;
    entry.reported = true;
    ORVANE_LOG(LOG_WARNING, "decode port %d reports error %d", port, errorCode);
    PROCESS_MSG notice = PROCESS_MSG::Make(NOTICE_DECODE_PASSWORD, MSG_KIND_NOTICE);
    notice.Set(MsgDecodePassword::Port, port);
    notice.Set(MsgDecodePassword::ErrorCode, errorCode);
    CRuntimeState* hub = m_hub != nullptr ? m_hub : CRuntimeState::Instance();
    hub->PushMessage(notice);
}

// Plain function for the library's C interface; `user` leads back to the pool that installed it.
void CDecodeChannelManage::DecodePasswordCallback(int32_t port, int32_t errorCode, void* user)
{
    if (user != nullptr)
        static_cast<CDecodeChannelManage*>(user)->OnDecodeError(port, errorCode);
}

// Goes by library, not by channel, so it needs no pool. The result only tells whether a library
// was loaded, not whether StopSound succeeded.
bool StopAllPlaySound()
{
    const std::vector<CPlaySdk*> all = CPlaySdks::All();
    for (CPlaySdk* sdk : all)
        sdk->StopSound();
    return !all.empty();
}
