/*
 * Carries voice both ways between the local audio side and one logged-in device. Start copies the
 * device record, then opens the capture, the audio port and the talk in that order, passing the
 * session itself as the callbacks' user pointer. Captured blocks go through OnCapture and
 * SendAudio to BuildFrame and out to the adapter; incoming audio goes through OnTalkData to the
 * port. The atomic talk handle gates both directions: while it is 0, no audio moves.
 */
#include "engine/talk/CTalkSession.h"

#include "core/store/CDataManager.h"
#include "engine/talk/G711.h"
#include "engine/talk/ITalkServices.h"
#include "engine/talk/TalkAudioFrame.h"


#include <algorithm>
#include <cstring>

namespace {
constexpr int kLoggedIn = 2;  // DEVICE_LOGIN_STATE
// 4096 bytes less the 8-byte header leave 4088 for the payload.
constexpr int kMaxPayload = CTalkSession::kFrameBufferSize - static_cast<int>(sizeof(TALK_AUDIO_FRAME));
}  // namespace

CTalkSession::CTalkSession(int deviceId, int type) : m_type(type), m_deviceId(deviceId) {}

CTalkSession::~CTalkSession() { Stop(); }

int CTalkSession::BlockBytesOf(int type)
{
    switch (type) {
    case TALK_AUDIO_G711A:
        return 960;
    case TALK_AUDIO_EMPTY:
    case TALK_AUDIO_G711U:
        return 320;
    default:
        return 1024;
    }
}

int CTalkSession::AudioPortOf(int type) { return type == TALK_AUDIO_PCM8 ? 100 : 99; }

bool CTalkSession::Start()
{
    CDataManager* store = CDataManager::Instance();
    const CDataManager::DevicePtr device = store->GetDevice(m_deviceId);
    if (!device)
        return false;
    m_device = *device;
    ITalkServices& services = ITalkServices::Current();
    const int factory = m_device.DevFac;
    if (!services.HasAdapter(factory) || store->GetDeviceState(m_deviceId) != kLoggedIn)
        return false;

    TALK_FORMAT_INFO format{};
    if (store->GetFirstTalkFormat(m_deviceId, &format) != 0)
        return false;

    const int blockBytes = BlockBytesOf(m_type);
    // Set before the capture opens, because the callbacks read these fields on other threads and
    // may start at once.
    m_audioPort = AudioPortOf(m_type);
    m_sampleRate = format.sampleRate;
    m_bitsPerSample = format.bitsPerSample;

    if (!services.OpenAudioRecord(factory, &CTalkSession::OnCapture, m_bitsPerSample, m_sampleRate, blockBytes, this))
        return false;
    m_captureOpen = true;
    if (!services.OpenAudioPort(factory, m_audioPort)) {
        // The open flags tell Stop what to undo, here the capture alone.
        Stop();
        return false;
    }
    m_portOpen = true;
    const int handle = services.StartTalk(factory, m_device.LoginHandle, &format, &CTalkSession::OnTalkData, this);
    if (handle == 0) {
        Stop();
        return false;
    }
    // Until this store both callbacks see a handle of 0 and drop their audio.
    m_talkHandle.store(handle);
    return true;
}

void CTalkSession::Stop()
{
    // Everything is closed from the record copied at Start: the device may have been deleted
    // from the store meanwhile, and its capture and talk must end all the same.
    ITalkServices& services = ITalkServices::Current();
    const int factory = m_device.DevFac;
    if (m_captureOpen) {
        services.CloseAudioRecord(factory);
        m_captureOpen = false;
    }
    if (m_portOpen) {
        services.CloseAudioPort(factory, m_audioPort);
        m_portOpen = false;
    }
    // Swapping in 0 lets the destructor run after an explicit Stop without ending the talk twice.
    const int handle = m_talkHandle.exchange(0);
    if (handle != 0 && services.HasAdapter(factory))
        services.StopTalk(factory, handle);
    // Cleared last, since the callbacks take the factory number from this record while they can
    // still run.
    m_device = DEVICE_INFO{};
}

// A 960-byte G711A block, for example, becomes 480 payload bytes and returns 488; a type without a
// case returns 8, the bare header.
int CTalkSession::BuildFrame(int type, int bitsPerSample, const char* block, int length, uint8_t* frame)
{
    std::memset(frame, 0, kFrameBufferSize);
    uint8_t* payload = frame + sizeof(TALK_AUDIO_FRAME);
    int payloadLength = 0;
    uint8_t codec = TALK_CODEC_PCM8;
    length = std::max(length, 0);
    switch (type) {
    case TALK_AUDIO_PCM8:
    case TALK_AUDIO_PCM8_B:
        codec = bitsPerSample == 16 ? TALK_CODEC_PCM16 : TALK_CODEC_PCM8;
        // A block longer than the frame is cut rather than written past its end.
        payloadLength = std::min(length, kMaxPayload);
        // Adding 128 modulo 256 flips each byte's top bit: 0 becomes 128, 255 becomes 127.
        for (int i = 0; i < payloadLength; ++i)
            payload[i] = static_cast<uint8_t>(static_cast<uint8_t>(block[i]) + 128);
        break;
    case TALK_AUDIO_G711A:
        codec = TALK_CODEC_G711A;
        // G.711 makes one byte of each 16-bit sample, so at most 8176 input bytes fill the
        // 4088-byte payload.
        G711AlawEncode(block, payload, std::min(length, 2 * kMaxPayload), &payloadLength);
        break;
    case TALK_AUDIO_G711U:
        codec = TALK_CODEC_G711U;
        G711UlawEncode(block, payload, std::min(length, 2 * kMaxPayload), &payloadLength);
        break;
    default:
        break;  // nothing to encode: an empty frame goes out
    }
    // Written last because the payload length is known only after encoding.
    WriteTalkFrameHeader(frame, codec, static_cast<uint16_t>(payloadLength));
    return static_cast<int>(sizeof(TALK_AUDIO_FRAME)) + payloadLength;
}

void CTalkSession::SendAudio(const char* data, int length)
{
    const int handle = m_talkHandle.load();
    if (handle == 0)
        return;
    // Allocated on the first block sent, then reused; BuildFrame clears it each time, so nothing
    // of a longer block lingers.
    if (!m_frame)
        m_frame = std::make_unique<uint8_t[]>(kFrameBufferSize);
    const int frameLength = BuildFrame(m_type, m_bitsPerSample, data, length, m_frame.get());
    ITalkServices& services = ITalkServices::Current();
    const int factory = m_device.DevFac;
    if (services.HasAdapter(factory))
        services.SendTalkData(factory, handle, reinterpret_cast<const char*>(m_frame.get()), frameLength);
}

void CTalkSession::OnCapture(const char* data, int32_t length, void* user)
{
    if (user)
        static_cast<CTalkSession*>(user)->SendAudio(data, length);
}

void CTalkSession::OnTalkData(int32_t talkHandle, char* data, int32_t length, uint8_t, void* user)
{
    auto* session = static_cast<CTalkSession*>(user);
    // Data that carries another talk's handle, or arrives once Stop has zeroed ours, is not
    // played.
    if (!session || talkHandle == 0 || talkHandle != session->m_talkHandle.load())
        return;
    ITalkServices::Current().InputAudio(session->m_device.DevFac, session->m_audioPort, data, length);
}
