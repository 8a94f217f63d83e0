// The engine's only way into a play library: one method per PlayApi_ function.
//
// Each call looks its function up by name in the loaded library at that moment (nothing is
// cached, so no lock is needed and a library may lack any function). A missing library or a
// missing function makes the call do nothing and fail: false, 0 or 0.0. Calls may come from any
// thread at once (module threads, adapters' stream threads, playback threads); the object holds
// nothing but its index and the library. The arguments and callbacks are those of
// platform/playapi/playapi.h, which documents what each one means.
#pragma once

#include "platform/loader/CDynamicLibrary.h"
#include "platform/playapi/playapi.h"

#include <cstdint>
#include <memory>

class CPlaySdk {
public:
    // Created by the SDK registry with the play library's number and the loaded library (null or
    // not open when loading failed: every call then fails).
    CPlaySdk(int index, std::unique_ptr<CDynamicLibrary> library);
    ~CPlaySdk() = default;
    CPlaySdk(const CPlaySdk&) = delete;
    CPlaySdk& operator=(const CPlaySdk&) = delete;

    int Index() const { return m_index; }
    // Unloads the library (the registry's shutdown); every call fails afterwards. Not to be
    // called while other threads may still be inside a call.
    void Unload();

    // Any other function of the library by name, typed by the caller; null when missing.
    template <typename Fn>
    Fn Resolve(const char* name) const
    {
        return reinterpret_cast<Fn>(Lookup(name));
    }

    bool OpenStreamEx(int32_t port, int32_t bufferBytes, int32_t mode, PlayApi_DecodeCallback callback,
                      int32_t pictureFormat, void* user) const;
    bool OpenStream(int32_t port, const char* header, int32_t headerSize, int32_t bufferBytes) const;
    bool SetStreamOpenMode(int32_t port, int32_t mode) const;
    bool SetDisplayBuf(int32_t port, int32_t count) const;
    bool CloseStream(int32_t port) const;
    bool OpenFileEx(int32_t port, const char* path, PlayApi_FileRefCallback fileCallback,
                    PlayApi_DecodeCallback callback, void* user) const;
    bool CloseFile(int32_t port) const;
    bool StartPlay(int32_t port, int32_t window) const;
    bool StopPlay(int32_t port) const;
    bool PlayFast(int32_t port) const;
    bool PlaySlow(int32_t port) const;
    bool PlayPause(int32_t port, int32_t pause) const;
    bool PlayOneByOneForhead(int32_t port) const;
    bool PlayOneByOneBack(int32_t port) const;
    float GetPlayPos(int32_t port) const;
    bool SetPlayPos(int32_t port, float position) const;
    bool PlaySound(int32_t port) const;
    bool StopSoundShare(int32_t port) const;
    bool StopSound() const;
    bool InputData(int32_t port, const char* buffer, int32_t length) const;
    bool OpenAudioRecord(PlayApi_AudioRecordCallback callback, int32_t bitsPerSample,
                         int32_t samplesPerSecond, int32_t blockBytes, int32_t reserved, void* user) const;
    bool CloseAudioRecord() const;
    bool CatchPic(int32_t port, const char* path, int32_t type) const;
    bool SetColor(int32_t port, int32_t region, int32_t brightness, int32_t contrast, int32_t saturation,
                  int32_t hue) const;
    bool GetColor(int32_t port, int32_t region, int32_t* brightness, int32_t* contrast, int32_t* saturation,
                  int32_t* hue) const;
    bool SetVolume(int32_t port, int32_t volume) const;
    int32_t GetVolume(int32_t port) const;
    int32_t GetBufferValue(int32_t port, int32_t kind) const;
    int32_t GetSourceBufferRemain(int32_t port) const;
    bool ResetBuffer(int32_t port, int32_t kind) const;
    bool ResetSourceBuffer(int32_t port) const;
    bool RefreshPlay(int32_t port) const;
    bool QueryInfo(int32_t port, int32_t type, char* buffer, int32_t size, int32_t* written) const;
    bool StartDataRecord(int32_t port, const char* path, int32_t type) const;
    bool StopDataRecord(int32_t port) const;
    bool SetFileEndCallBack(int32_t port, PlayApi_FileEndCallback callback, void* user) const;
    // Optional export: false when the library does not lend its pictures as planes.
    bool SetDecodePlanesCallback(int32_t port, PlayApi_DecodePlanesCallback callback, void* user) const;
    bool SetParam(int32_t port, int32_t id, const void* param) const;
    bool SetNeedDecodePasswordCallbackFun(int32_t port, PlayApi_DecodePasswordCallback callback,
                                          void* user) const;

private:
    // The address of the export called name, or null.
    void* Lookup(const char* name) const;

    int m_index;
    std::unique_ptr<CDynamicLibrary> m_library;
};
