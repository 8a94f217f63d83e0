// The decode-channel pool: one decode channel per play-library port 0..79.
//
// Live sessions take the lowest free port of 0..63 (GetFreePort, then SetPortFree(port, 0)) and
// give it back when they close; playback window n uses port 64 + n. The pool also installs the
// play library's decode-password callback on every channel and turns its reports into NOTICE_DECODE_PASSWORD,
// and offers the few calls made on ports without a channel (talk audio).
//
// Threads: Instance must first be called on the GUI thread (start-up). GetChannel takes no lock
// (the channels do not change after CreateChannels). GetFreePort and SetPortFree are called by
// the real-play module thread; the free flags have their own mutex, taken alone. OnDecodeError
// runs on play-library threads; each port's entry of the debounce table is written only by that
// port's callbacks.
#pragma once

#include "engine/decode/CDecodeChannel.h"
#include "platform/playapi/playapi.h"

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>

class CRuntimeState;

class CDecodeChannelManage {
public:
    static constexpr int kMaxChannels = 80;
    static constexpr int kLivePorts = 64;
    static constexpr int kPlaybackPortBase = 64;

    static CDecodeChannelManage* Instance();
    // Deletes the singleton (main window shutdown).
    static void Release();

    // A pool of its own (tests). Notices go to `hub`, or to the process hub when null.
    explicit CDecodeChannelManage(CRuntimeState* hub = nullptr);
    ~CDecodeChannelManage();
    CDecodeChannelManage(const CDecodeChannelManage&) = delete;
    CDecodeChannelManage& operator=(const CDecodeChannelManage&) = delete;

    // Creates the missing channels 0..count-1 and installs the decode-password callback on each;
    // false, doing nothing, when count > 80.
    bool CreateChannels(int count);
    // The channel of a port, or null when port < 0 or port >= the created count.
    CDecodeChannel* GetChannel(int port) const;
    // 0 and the lowest free live port, or -1 when all 64 are taken. Does not take the port.
    int GetFreePort(int* port);
    // Marks a live port free (1) or taken (0); 0. Ports outside 0..63 are ignored.
    int SetPortFree(int port, int free);

    // Sound-only ports of talk; any port number, no channel involved.
    bool OpenAudioPort(int port, int playSdkIndex);
    bool CloseAudioPort(int port, int playSdkIndex);
    bool InputAudio(int port, int playSdkIndex, const char* data, int32_t length);
    bool OpenAudioRecord(PlayApi_AudioRecordCallback callback, int32_t bitsPerSample, int32_t samplesPerSecond,
                         int32_t blockBytes, int32_t reserved, void* user, int playSdkIndex);
    bool CloseAudioRecord(int playSdkIndex);

    // Play-library thread: a port's stream cannot be decoded without the right password.
    // Reports NOTICE_DECODE_PASSWORD unless the same code was reported for the port within 10 seconds.
    void OnDecodeError(int port, int errorCode);
    static void DecodePasswordCallback(int32_t port, int32_t errorCode, void* user);

    int Count() const { return m_count; }

private:
    struct DECODE_ERROR_ENTRY {
        int32_t lastCode;
        uint32_t lastTime;  // seconds since 1970 of its last report
        bool reported;      // an error has been reported for the port
    };

    std::array<std::unique_ptr<CDecodeChannel>, kMaxChannels> m_channels;
    int m_count = 0;
    std::array<uint8_t, kLivePorts> m_free;
    std::mutex m_freeMutex;
    std::array<DECODE_ERROR_ENTRY, kMaxChannels> m_errors{};
    CRuntimeState* m_hub;
};

// Silences every channel of every loaded play library; true when there was at least one.
bool StopAllPlaySound();
