// The decode channel over a software play library: each operation is one play-library call on
// the channel's port (see CDecodeChannel for the contract).
#pragma once

#include "engine/decode/CDecodeChannel.h"

#include <atomic>

class CDecodeSoftChannel : public CDecodeChannel {
public:
    explicit CDecodeSoftChannel(int port);

    bool OpenStream(int factory, int mode) override;
    bool CloseStream() override;
    bool OpenFile(int reserved, const QString& path) override;
    bool CloseFile() override;
    bool Play() override;
    bool Stop(int reserved = 0) override;
    bool InputData(const char* data, int32_t length) override;
    bool PlaySound() override;
    bool StopSound() override;
    bool CatchPic(const char* path, int32_t type) override;
    bool SetColor(int32_t brightness, int32_t contrast, int32_t saturation, int32_t hue) override;
    bool GetColor(int32_t* brightness, int32_t* contrast, int32_t* saturation, int32_t* hue) override;
    bool Fast() override;
    bool Slow() override;
    bool Pause(int32_t pause) override;
    bool SetPlayPos(float position) override;
    float GetPlayPos() override;
    bool StepForward() override;
    bool StepBack() override;
    int32_t GetBufferValue(int32_t kind) override;
    int32_t GetSourceBufferRemain() override;
    bool ResetSourceBuffer() override;
    bool ResetBuffer() override;
    bool RefreshPlay() override;
    bool QueryInfo(int32_t type, char* buffer, int32_t size, int32_t* written) override;
    bool StartDataRecord(const QString& path, int32_t type) override;
    bool StopDataRecord() override;
    bool SetVolume(int32_t volume) override;
    int32_t GetVolume() override;
    bool SetParam(int32_t id, const void* param) override;
    bool SetFileEndCallBack(PlayApi_FileEndCallback callback, void* user) override;
    bool SetNeedDecodePasswordCallbackFun(PlayApi_DecodePasswordCallback callback, void* user) override;

    // Decode thread: hands one decoded buffer to every window. A buffer larger than the main
    // picture carries the half-size secondary picture of SVAC display right after it.
    void OnDecodedFrame(const char* buffer, int32_t size, int32_t width, int32_t height);

    // Decode thread: the same for a picture the library lends as planes (main picture only).
    void OnDecodedPlanes(const PlayApi_Planes& picture);

    // The play library's callbacks; user is the channel.
    static void FrameCallback(int32_t port, const char* buffer, int32_t size, int32_t width,
                              int32_t height, int32_t stampMs, int32_t frameType, void* user);
    static void FileRefCallback(int32_t port, void* user);
    static void PlanesCallback(int32_t port, const PlayApi_Planes* picture, int32_t stampMs, void* user);

    // Whether channels ask a play library that can lend its pictures as planes to do so (on by
    // default; benchmarks switch it off to compare the packed path). Read when a stream or file
    // opens.
    static void SetLentPlanesWanted(bool wanted);

    bool IsPaused() const { return m_paused; }
    // Pictures handed on to the windows since the channel was made (diagnostics and tests).
    int64_t FramesDecoded() const { return m_framesDecoded.load(std::memory_order_relaxed); }

private:
    CPlaySdk* Sdk() const;
    // Chooses the play library `index` and installs the decode-password callback on it for this
    // port when it has not had it yet.
    void UseLibrary(int index);

    bool m_paused = false;
    std::atomic<int64_t> m_framesDecoded{0};
    // The decode-password callback given by the pool, and the library that already has it.
    PlayApi_DecodePasswordCallback m_passwordCallback = nullptr;
    void* m_passwordUser = nullptr;
    int m_passwordIndex = -1;
};
