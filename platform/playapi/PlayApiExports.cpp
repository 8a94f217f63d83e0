// The exported PlayApi_ functions: argument checks, then the port's operation. No exception
// leaves the library: a failure of ours becomes a failed call.
#include "platform/playapi/playapi.h"

#include "platform/playapi/MicrophoneCapture.h"
#include "platform/playapi/PortTable.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <string>

using playapi::PlayPort;
using playapi::PortTable;

namespace {

template <typename Fn, typename R>
R Guarded(R failed, Fn&& fn) noexcept
{
    try {
        return fn();
    } catch (const std::exception&) {
        return failed;
    }
}

template <typename Fn>
bool OnPort(int32_t port, Fn&& fn) noexcept
{
    return Guarded(false, [&]() -> bool {
        PlayPort* p = PortTable::Instance().Get(port);
        return p != nullptr && fn(*p);
    });
}

// A path is used as given, but one longer than the limit is refused rather than cut.
bool PathOk(const char* path)
{
    return path != nullptr && path[0] != '\0' && strnlen(path, PLAYAPI_MAX_PATH + 1) <= PLAYAPI_MAX_PATH;
}

}  // namespace

extern "C" {

PLAYAPI_EXPORT bool PlayApi_OpenStreamEx(int32_t port, int32_t sourceBufferBytes, int32_t mode,
                                         PlayApi_DecodeCallback decodeCallback, int32_t pictureFormat,
                                         void* user)
{
    if (pictureFormat != PLAYAPI_PICTURE_YUV420) {
        return false;
    }
    return OnPort(port, [&](PlayPort& p) {
        return p.OpenStream(sourceBufferBytes, mode, decodeCallback, user, nullptr, 0);
    });
}

PLAYAPI_EXPORT bool PlayApi_OpenStream(int32_t port, const char* header, int32_t headerSize,
                                       int32_t sourceBufferBytes)
{
    if (headerSize < 0 || (headerSize > 0 && header == nullptr)) {
        return false;
    }
    return OnPort(port, [&](PlayPort& p) {
        return p.OpenStream(sourceBufferBytes, PLAYAPI_STREAM_REALTIME, nullptr, nullptr,
                            reinterpret_cast<const uint8_t*>(header), static_cast<size_t>(headerSize));
    });
}

PLAYAPI_EXPORT bool PlayApi_SetStreamOpenMode(int32_t port, int32_t mode)
{
    return OnPort(port, [&](PlayPort& p) { return p.SetStreamMode(mode); });
}

PLAYAPI_EXPORT bool PlayApi_SetDisplayBuf(int32_t port, int32_t count)
{
    return OnPort(port, [&](PlayPort& p) { return p.SetDisplayBuffers(count); });
}

PLAYAPI_EXPORT bool PlayApi_CloseStream(int32_t port)
{
    const bool closed = OnPort(port, [](PlayPort& p) { return p.CloseStream(); });
    if (closed) {
        PortTable::Instance().StopSound(port);
    }
    return closed;
}

PLAYAPI_EXPORT bool PlayApi_InputData(int32_t port, const char* buffer, int32_t length)
{
    if (length < 0 || (length > 0 && buffer == nullptr)) {
        return false;
    }
    return OnPort(port, [&](PlayPort& p) {
        return p.InputData(reinterpret_cast<const uint8_t*>(buffer), static_cast<size_t>(length));
    });
}

PLAYAPI_EXPORT bool PlayApi_OpenFileEx(int32_t port, const char* path,
                                       PlayApi_FileRefCallback fileRefCallback,
                                       PlayApi_DecodeCallback decodeCallback, void* user)
{
    if (!PathOk(path)) {
        return false;
    }
    return OnPort(port, [&](PlayPort& p) { return p.OpenFile(path, fileRefCallback, decodeCallback, user); });
}

PLAYAPI_EXPORT bool PlayApi_CloseFile(int32_t port)
{
    const bool closed = OnPort(port, [](PlayPort& p) { return p.CloseFile(); });
    if (closed) {
        PortTable::Instance().StopSound(port);
    }
    return closed;
}

PLAYAPI_EXPORT bool PlayApi_SetDecodePlanesCallback(int32_t port, PlayApi_DecodePlanesCallback callback, void* user)
{
    return OnPort(port, [&](PlayPort& p) { return p.SetPlanesCallback(callback, user); });
}

PLAYAPI_EXPORT bool PlayApi_SetFileEndCallBack(int32_t port, PlayApi_FileEndCallback callback, void* user)
{
    return OnPort(port, [&](PlayPort& p) { return p.SetFileEndCallback(callback, user); });
}

PLAYAPI_EXPORT bool PlayApi_StartPlay(int32_t port, int32_t /*window*/)
{
    return OnPort(port, [](PlayPort& p) { return p.StartPlay(); });
}

PLAYAPI_EXPORT bool PlayApi_StopPlay(int32_t port)
{
    return OnPort(port, [](PlayPort& p) { return p.StopPlay(); });
}

PLAYAPI_EXPORT bool PlayApi_PlayFast(int32_t port)
{
    return OnPort(port, [](PlayPort& p) { return p.Fast(); });
}

PLAYAPI_EXPORT bool PlayApi_PlaySlow(int32_t port)
{
    return OnPort(port, [](PlayPort& p) { return p.Slow(); });
}

PLAYAPI_EXPORT bool PlayApi_PlayPause(int32_t port, int32_t pause)
{
    return OnPort(port, [&](PlayPort& p) { return p.Pause(pause != 0); });
}

PLAYAPI_EXPORT bool PlayApi_PlayOneByOneForhead(int32_t port)
{
    return OnPort(port, [](PlayPort& p) { return p.StepForward(); });
}

PLAYAPI_EXPORT bool PlayApi_PlayOneByOneBack(int32_t port)
{
    return OnPort(port, [](PlayPort& p) { return p.StepBack(); });
}

PLAYAPI_EXPORT float PlayApi_GetPlayPos(int32_t port)
{
    return Guarded(0.0F, [&] {
        PlayPort* p = PortTable::Instance().Get(port);
        return p != nullptr ? p->Position() : 0.0F;
    });
}

PLAYAPI_EXPORT bool PlayApi_SetPlayPos(int32_t port, float position)
{
    return OnPort(port, [&](PlayPort& p) { return p.SetPosition(position); });
}

PLAYAPI_EXPORT bool PlayApi_ResetSourceBuffer(int32_t port)
{
    return OnPort(port, [](PlayPort& p) { return p.ResetSourceBuffer(); });
}

PLAYAPI_EXPORT int32_t PlayApi_GetSourceBufferRemain(int32_t port)
{
    return Guarded(0, [&] {
        PlayPort* p = PortTable::Instance().Get(port);
        return p != nullptr ? p->SourceBufferFill() : 0;
    });
}

PLAYAPI_EXPORT int32_t PlayApi_GetBufferValue(int32_t port, int32_t kind)
{
    return Guarded(0, [&] {
        PlayPort* p = PortTable::Instance().Get(port);
        return p != nullptr ? p->BufferValue(kind) : 0;
    });
}

PLAYAPI_EXPORT bool PlayApi_ResetBuffer(int32_t port, int32_t kind)
{
    return OnPort(port, [&](PlayPort& p) { return p.ResetBuffer(kind); });
}

PLAYAPI_EXPORT bool PlayApi_RefreshPlay(int32_t port)
{
    return OnPort(port, [](PlayPort& p) { return p.Refresh(); });
}

PLAYAPI_EXPORT bool PlayApi_QueryInfo(int32_t port, int32_t type, char* buffer, int32_t size,
                                      int32_t* written)
{
    if (type == PLAYAPI_QUERY_FILE_KEY_FRAMES) {
        if (buffer == nullptr || size < static_cast<int32_t>(sizeof(int32_t))) {
            return false;
        }
        return OnPort(port, [&](PlayPort& p) {
            const int64_t keys = p.FileKeyFrames();
            if (keys < 0) {
                return false;
            }
            const int32_t value = static_cast<int32_t>(std::min<int64_t>(keys, INT32_MAX));
            std::memcpy(buffer, &value, sizeof value);
            if (written != nullptr) {
                *written = static_cast<int32_t>(sizeof value);
            }
            return true;
        });
    }
    if (type != PLAYAPI_QUERY_FRAME_TIME || buffer == nullptr || size < 24) {
        return false;
    }
    return OnPort(port, [&](PlayPort& p) {
        framing::FrameTime time;
        if (!p.FrameTime(time)) {
            return false;
        }
        const int32_t values[6] = {time.year, time.month, time.day, time.hour, time.minute, time.second};
        std::memcpy(buffer, values, sizeof values);
        if (written != nullptr) {
            *written = static_cast<int32_t>(sizeof values);
        }
        return true;
    });
}

PLAYAPI_EXPORT bool PlayApi_CatchPic(int32_t port, const char* path, int32_t type)
{
    if (!PathOk(path)) {
        return false;
    }
    return OnPort(port, [&](PlayPort& p) { return p.CatchPicture(path, type); });
}

PLAYAPI_EXPORT bool PlayApi_SetColor(int32_t port, int32_t region, int32_t brightness,
                                     int32_t contrast, int32_t saturation, int32_t hue)
{
    if (region != 0) {
        return false;
    }
    return OnPort(port, [&](PlayPort& p) { return p.SetColor(brightness, contrast, saturation, hue); });
}

PLAYAPI_EXPORT bool PlayApi_GetColor(int32_t port, int32_t region, int32_t* brightness,
                                     int32_t* contrast, int32_t* saturation, int32_t* hue)
{
    if (region != 0 || brightness == nullptr || contrast == nullptr || saturation == nullptr ||
        hue == nullptr) {
        return false;
    }
    return OnPort(port, [&](PlayPort& p) {
        int b = 0;
        int c = 0;
        int s = 0;
        int h = 0;
        if (!p.GetColor(b, c, s, h)) {
            return false;
        }
        *brightness = b;
        *contrast = c;
        *saturation = s;
        *hue = h;
        return true;
    });
}

PLAYAPI_EXPORT bool PlayApi_SetParam(int32_t port, int32_t id, const void* param)
{
    return OnPort(port, [&](PlayPort& p) { return p.SetParam(id, param); });
}

PLAYAPI_EXPORT bool PlayApi_SetNeedDecodePasswordCallbackFun(int32_t port,
                                                             PlayApi_DecodePasswordCallback callback,
                                                             void* user)
{
    return OnPort(port, [&](PlayPort& p) { return p.SetPasswordCallback(callback, user); });
}

PLAYAPI_EXPORT bool PlayApi_StartDataRecord(int32_t port, const char* path, int32_t /*type*/)
{
    if (!PathOk(path)) {
        return false;
    }
    return OnPort(port, [&](PlayPort& p) { return p.StartRecord(path); });
}

PLAYAPI_EXPORT bool PlayApi_StopDataRecord(int32_t port)
{
    return OnPort(port, [](PlayPort& p) { return p.StopRecord(); });
}

PLAYAPI_EXPORT bool PlayApi_PlaySound(int32_t port)
{
    return Guarded(false, [&] { return PortTable::Instance().PlaySound(port); });
}

PLAYAPI_EXPORT bool PlayApi_StopSoundShare(int32_t port)
{
    return Guarded(false, [&] { return PortTable::Instance().StopSound(port); });
}

PLAYAPI_EXPORT bool PlayApi_StopSound()
{
    return Guarded(false, [] { return PortTable::Instance().StopAllSound(); });
}

PLAYAPI_EXPORT bool PlayApi_SetVolume(int32_t port, int32_t volume)
{
    return OnPort(port, [&](PlayPort& p) { return p.SetVolume(volume); });
}

PLAYAPI_EXPORT int32_t PlayApi_GetVolume(int32_t port)
{
    return Guarded(0, [&] {
        PlayPort* p = PortTable::Instance().Get(port);
        return p != nullptr ? p->Volume() : 0;
    });
}

PLAYAPI_EXPORT bool PlayApi_OpenAudioRecord(PlayApi_AudioRecordCallback callback, int32_t bitsPerSample,
                                            int32_t samplesPerSecond, int32_t blockBytes,
                                            int32_t reserved, void* user)
{
    if (reserved != 0) {
        return false;
    }
    return Guarded(false, [&] {
        return playapi::MicrophoneCapture::Instance().Open(callback, bitsPerSample, samplesPerSecond,
                                                           blockBytes, user);
    });
}

PLAYAPI_EXPORT bool PlayApi_CloseAudioRecord()
{
    return Guarded(false, [] { return playapi::MicrophoneCapture::Instance().Close(); });
}

}  // extern "C"
