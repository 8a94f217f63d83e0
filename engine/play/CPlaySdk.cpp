/*
 * Forwards playback, recording, sound and picture calls to a dynamically loaded play library. Each
 * forwarding method expands a macro that turns the export's name into both a lookup string and a
 * function type, passes the found address to CallExport, and returns either the library's answer
 * or the fallback value written at the call. Nothing about a port is remembered here, so the order
 * of opening, playing and closing is up to the caller. Two calls that take a file path also treat
 * the file afterwards, once the library has reported success.
 */
#include "engine/play/CPlaySdk.h"

#include "core/util/PrivateFiles.h"

#include <QFile>

namespace {

// Looks name up and calls it with args, or gives failed. Fn is the function's own declaration,
// so a mismatch between what we pass and what the library takes cannot compile.
template <typename Fn, typename R, typename... Args>
R CallExport(void* address, R failed, Args... args) noexcept
{
    // Lookup gives null both without a library and without the export, so this one test covers
    // both cases. R is deduced from failed, which therefore also sets the result type: false gives
    // bool, 0 gives int, 0.0F gives float.
    if (address == nullptr) {
        return failed;
    }
    // The cast is only valid because address was looked up under the same name that supplied Fn.
    // An exception leaving the library here would end the process, as the function is noexcept.
    return reinterpret_cast<Fn*>(address)(args...);
}

}  // namespace

// One line per export: the name is spelled once, the type comes from the declaration.
#define PLAYAPI_CALL(fn, failed, ...) CallExport<decltype(::fn)>(Lookup(#fn), failed, __VA_ARGS__)
// Needed for exports without parameters: PLAYAPI_CALL would leave a comma after failed with
// nothing behind it, which does not compile.
#define PLAYAPI_CALL0(fn, failed) CallExport<decltype(::fn)>(Lookup(#fn), failed)

CPlaySdk::CPlaySdk(int index, std::unique_ptr<CDynamicLibrary> library)
    : m_index(index), m_library(std::move(library))
{
}

void CPlaySdk::Unload()
{
    // The CDynamicLibrary object stays in place after Close, so later calls still reach Symbol and
    // get null from it.
    if (m_library) {
        m_library->Close();
    }
}

void* CPlaySdk::Lookup(const char* name) const
{
    // Symbol gives null for a closed library as for a missing export.
    return m_library ? m_library->Symbol(name) : nullptr;
}

// callback and user go straight to the library and no reference is kept here, so the caller must
// keep user valid for as long as the library may call back.
bool CPlaySdk::OpenStreamEx(int32_t port, int32_t bufferBytes, int32_t mode, PlayApi_DecodeCallback callback,
                            int32_t pictureFormat, void* user) const
{
    return PLAYAPI_CALL(PlayApi_OpenStreamEx, false, port, bufferBytes, mode, callback, pictureFormat, user);
}

bool CPlaySdk::OpenStream(int32_t port, const char* header, int32_t headerSize, int32_t bufferBytes) const
{
    return PLAYAPI_CALL(PlayApi_OpenStream, false, port, header, headerSize, bufferBytes);
}

bool CPlaySdk::SetStreamOpenMode(int32_t port, int32_t mode) const
{
    return PLAYAPI_CALL(PlayApi_SetStreamOpenMode, false, port, mode);
}

bool CPlaySdk::SetDisplayBuf(int32_t port, int32_t count) const
{
    return PLAYAPI_CALL(PlayApi_SetDisplayBuf, false, port, count);
}

bool CPlaySdk::CloseStream(int32_t port) const
{
    return PLAYAPI_CALL(PlayApi_CloseStream, false, port);
}

bool CPlaySdk::OpenFileEx(int32_t port, const char* path, PlayApi_FileRefCallback fileCallback,
                          PlayApi_DecodeCallback callback, void* user) const
{
    return PLAYAPI_CALL(PlayApi_OpenFileEx, false, port, path, fileCallback, callback, user);
}

bool CPlaySdk::CloseFile(int32_t port) const
{
    return PLAYAPI_CALL(PlayApi_CloseFile, false, port);
}

bool CPlaySdk::StartPlay(int32_t port, int32_t window) const
{
    return PLAYAPI_CALL(PlayApi_StartPlay, false, port, window);
}

bool CPlaySdk::StopPlay(int32_t port) const
{
    return PLAYAPI_CALL(PlayApi_StopPlay, false, port);
}

bool CPlaySdk::PlayFast(int32_t port) const
{
    return PLAYAPI_CALL(PlayApi_PlayFast, false, port);
}

bool CPlaySdk::PlaySlow(int32_t port) const
{
    return PLAYAPI_CALL(PlayApi_PlaySlow, false, port);
}

bool CPlaySdk::PlayPause(int32_t port, int32_t pause) const
{
    return PLAYAPI_CALL(PlayApi_PlayPause, false, port, pause);
}

bool CPlaySdk::PlayOneByOneForhead(int32_t port) const
{
    return PLAYAPI_CALL(PlayApi_PlayOneByOneForhead, false, port);
}

bool CPlaySdk::PlayOneByOneBack(int32_t port) const
{
    return PLAYAPI_CALL(PlayApi_PlayOneByOneBack, false, port);
}

// A result of 0.0 is ambiguous: it can be a real position or the fallback for a missing export.
float CPlaySdk::GetPlayPos(int32_t port) const
{
    return PLAYAPI_CALL(PlayApi_GetPlayPos, 0.0F, port);
}

bool CPlaySdk::SetPlayPos(int32_t port, float position) const
{
    return PLAYAPI_CALL(PlayApi_SetPlayPos, false, port, position);
}

bool CPlaySdk::PlaySound(int32_t port) const
{
    return PLAYAPI_CALL(PlayApi_PlaySound, false, port);
}

bool CPlaySdk::StopSoundShare(int32_t port) const
{
    return PLAYAPI_CALL(PlayApi_StopSoundShare, false, port);
}

// Takes no port, so it cannot be limited to one stream, unlike StopSoundShare.
bool CPlaySdk::StopSound() const
{
    return PLAYAPI_CALL0(PlayApi_StopSound, false);
}

bool CPlaySdk::InputData(int32_t port, const char* buffer, int32_t length) const
{
    return PLAYAPI_CALL(PlayApi_InputData, false, port, buffer, length);
}

bool CPlaySdk::OpenAudioRecord(PlayApi_AudioRecordCallback callback, int32_t bitsPerSample,
                               int32_t samplesPerSecond, int32_t blockBytes, int32_t reserved, void* user) const
{
    return PLAYAPI_CALL(PlayApi_OpenAudioRecord, false, callback, bitsPerSample, samplesPerSecond, blockBytes,
                        reserved, user);
}

bool CPlaySdk::CloseAudioRecord() const
{
    return PLAYAPI_CALL0(PlayApi_CloseAudioRecord, false);
}

bool CPlaySdk::CatchPic(int32_t port, const char* path, int32_t type) const
{
    const bool written = PLAYAPI_CALL(PlayApi_CatchPic, false, port, path, type);
    // Runs only after a reported success; with a missing export written is false and path is not
    // touched. decodeName turns the 8-bit path into the QString the helper gets, using Qt's file
    // name encoding.
    if (written)
        FollowPersonUmask(QFile::decodeName(path));
    return written;
}

// The arguments are all int32_t, so the compiler cannot notice two of them swapped; their order
// must match the declaration.
bool CPlaySdk::SetColor(int32_t port, int32_t region, int32_t brightness, int32_t contrast, int32_t saturation,
                        int32_t hue) const
{
    return PLAYAPI_CALL(PlayApi_SetColor, false, port, region, brightness, contrast, saturation, hue);
}

// When the export is missing the four outputs are left unwritten, so callers must check the result
// or initialise them first.
bool CPlaySdk::GetColor(int32_t port, int32_t region, int32_t* brightness, int32_t* contrast,
                        int32_t* saturation, int32_t* hue) const
{
    return PLAYAPI_CALL(PlayApi_GetColor, false, port, region, brightness, contrast, saturation, hue);
}

bool CPlaySdk::SetVolume(int32_t port, int32_t volume) const
{
    return PLAYAPI_CALL(PlayApi_SetVolume, false, port, volume);
}

// 0 stands for a missing export as well as for a volume of 0, so it does not prove that the port
// is muted.
int32_t CPlaySdk::GetVolume(int32_t port) const
{
    return PLAYAPI_CALL(PlayApi_GetVolume, 0, port);
}

int32_t CPlaySdk::GetBufferValue(int32_t port, int32_t kind) const
{
    return PLAYAPI_CALL(PlayApi_GetBufferValue, 0, port, kind);
}

int32_t CPlaySdk::GetSourceBufferRemain(int32_t port) const
{
    return PLAYAPI_CALL(PlayApi_GetSourceBufferRemain, 0, port);
}

bool CPlaySdk::ResetBuffer(int32_t port, int32_t kind) const
{
    return PLAYAPI_CALL(PlayApi_ResetBuffer, false, port, kind);
}

bool CPlaySdk::ResetSourceBuffer(int32_t port) const
{
    return PLAYAPI_CALL(PlayApi_ResetSourceBuffer, false, port);
}

bool CPlaySdk::RefreshPlay(int32_t port) const
{
    return PLAYAPI_CALL(PlayApi_RefreshPlay, false, port);
}

// Without the export neither buffer nor written is changed; written must not be read after false
// unless the caller has set it beforehand.
bool CPlaySdk::QueryInfo(int32_t port, int32_t type, char* buffer, int32_t size, int32_t* written) const
{
    return PLAYAPI_CALL(PlayApi_QueryInfo, false, port, type, buffer, size, written);
}

bool CPlaySdk::StartDataRecord(int32_t port, const char* path, int32_t type) const
{
    const bool started = PLAYAPI_CALL(PlayApi_StartDataRecord, false, port, path, type);
    // Done as soon as recording starts, because the path is known only here: StopDataRecord
    // receives just the port. The helper's outcome does not alter the returned value.
    if (started)
        FollowPersonUmask(QFile::decodeName(path));
    return started;
}

bool CPlaySdk::StopDataRecord(int32_t port) const
{
    return PLAYAPI_CALL(PlayApi_StopDataRecord, false, port);
}

bool CPlaySdk::SetDecodePlanesCallback(int32_t port, PlayApi_DecodePlanesCallback callback, void* user) const
{
    return PLAYAPI_CALL(PlayApi_SetDecodePlanesCallback, false, port, callback, user);
}

bool CPlaySdk::SetFileEndCallBack(int32_t port, PlayApi_FileEndCallback callback, void* user) const
{
    return PLAYAPI_CALL(PlayApi_SetFileEndCallBack, false, port, callback, user);
}

// The compile-time check ends at const void*: nothing here verifies that the data behind param
// fits id.
bool CPlaySdk::SetParam(int32_t port, int32_t id, const void* param) const
{
    return PLAYAPI_CALL(PlayApi_SetParam, false, port, id, param);
}

bool CPlaySdk::SetNeedDecodePasswordCallbackFun(int32_t port, PlayApi_DecodePasswordCallback callback,
                                                void* user) const
{
    return PLAYAPI_CALL(PlayApi_SetNeedDecodePasswordCallbackFun, false, port, callback, user);
}
