#pragma once

#include "adapters/contract/QarnRecords.h"
#include "core/store/DeviceInfo.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

// One two-way voice connection with a device: the operator's microphone, captured through the
// play library, is encoded, framed (TALK_AUDIO_FRAME) and sent with the adapter's talk call;
// the device's audio that the adapter hands back plays on a play-library audio port.
//
// Threads: Start and Stop run on the talk module's thread; the microphone callback on the
// play library's capture thread; the talk-data callback on the adapter's thread. Stop closes
// the capture and the adapter's talk (both wait for their callbacks) before it returns, so no
// callback runs once the session is deleted.
class CTalkSession {
public:
    static constexpr int kFrameBufferSize = 4096;

    CTalkSession(int deviceId, int type);
    // Stops the session.
    ~CTalkSession();
    CTalkSession(const CTalkSession&) = delete;
    CTalkSession& operator=(const CTalkSession&) = delete;

    // Opens the capture, the audio port and the adapter's talk; false (and nothing left open)
    // when one of them fails, the device is not logged in or has no talk format.
    bool Start();
    // Closes what Start opened. Works from the device record copied at Start, so a device
    // deleted meanwhile is still stopped properly.
    void Stop();

    int DeviceId() const { return m_deviceId; }
    int Type() const { return m_type; }
    int TalkHandle() const { return m_talkHandle.load(); }
    int AudioPort() const { return m_audioPort; }

    // One captured block: encodes and sends it (capture thread).
    void SendAudio(const char* data, int length);

    // Capture-block size and audio port of a talk type.
    static int BlockBytesOf(int type);
    static int AudioPortOf(int type);
    // Builds the frame for one captured block into `frame` (kFrameBufferSize bytes); returns
    // its length (8 + payload). The block itself is left as it is (it is the play library's).
    static int BuildFrame(int type, int bitsPerSample, const char* block, int length, uint8_t* frame);

private:
    static void OnCapture(const char* data, int32_t length, void* user);
    static void OnTalkData(int32_t talkHandle, char* data, int32_t length, uint8_t value, void* user);

    int m_type = 2;
    int m_deviceId = 0;
    std::atomic<int> m_talkHandle{0};
    int m_audioPort = 100;
    DEVICE_INFO m_device{};
    std::unique_ptr<uint8_t[]> m_frame;  // capture thread only
    int m_sampleRate = 0;
    int m_bitsPerSample = 0;
    bool m_captureOpen = false;
    bool m_portOpen = false;
};
