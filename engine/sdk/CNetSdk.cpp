/*
 * Binds a device adapter library at run time: each method looks up the matching exported function
 * by name and passes its arguments on unchanged. The three call macros hold the shared rule that a
 * closed library or an absent function gives 0, false or no action instead of a crash. The
 * constructor initialises the adapter at once; the owner calls UnInitSDK and then Unload, in that
 * order, as nothing can be looked up after the library is closed.
 */
#include "engine/sdk/CNetSdk.h"

#include "core/log/CLogManager.h"
#include "core/util/PrivateFiles.h"

#include <QFile>

namespace {

// Logs just the function's name and result. Arguments stay out of the log, among them the password
// given to LoginDevice.
void Trace(const char* function, int result)
{
    ORVANE_LOG(LOG_FINEST, "CNetSdk::%s = %d", function, result);
}

}  // namespace

// Looks the contract function up by its name on every call, as the binding always has: a
// library may be replaced on disk between runs and carry fewer functions.
#define QARN_LOOKUP(name)                                                                    \
    (m_library && m_library->IsOpen() ? m_library->Resolve<decltype(&::Qarn_##name)>("Qarn_" #name) \
                                      : nullptr)

// Ends in a return, so it has to be the last statement of its function or lambda. It declares fn
// and result in the caller's scope, which is why callback parameters are called fn_. An absent
// function gives 0 without a trace line, while a 0 from the adapter itself is traced; HasFunction
// tells the two apart beforehand.
#define QARN_CALL_INT(name, ...)                                                             \
    auto fn = QARN_LOOKUP(name);                                                             \
    if (fn == nullptr) {                                                                     \
        return 0;                                                                            \
    }                                                                                        \
    const int result = static_cast<int>(fn(__VA_ARGS__));                                    \
    Trace(#name, result);                                                                    \
    return result

// False means either that the function is absent or that the adapter returned false. Nothing is
// traced on this road.
#define QARN_CALL_BOOL(name, ...)                                                            \
    auto fn = QARN_LOOKUP(name);                                                             \
    return fn != nullptr && fn(__VA_ARGS__)

// Does not return, unlike the other two, so statements may follow it. An absent function is passed
// over silently.
#define QARN_CALL_VOID(name, ...)                                                            \
    auto fn = QARN_LOOKUP(name);                                                             \
    if (fn != nullptr) {                                                                     \
        fn(__VA_ARGS__);                                                                     \
    }

// The library is moved into its member before the body runs, so InitSDK can already look functions
// up. A failed start does not throw: the object exists and m_initResult holds false.
CNetSdk::CNetSdk(int fac, std::unique_ptr<CDynamicLibrary> library)
    : m_fac(fac), m_library(std::move(library))
{
    m_initResult = InitSDK(fac);
}

// Does not call UnInitSDK; that is left to the owner, while the library is still open.
CNetSdk::~CNetSdk() = default;

// Closes the library but keeps its object, so later calls still find a valid pointer and are
// turned away by the IsOpen test.
void CNetSdk::Unload()
{
    if (m_library) {
        m_library->Close();
    }
}

// Checks for the symbol without calling it; false as well when there is no open library.
bool CNetSdk::HasFunction(const char* name) const
{
    return m_library && m_library->IsOpen() && m_library->Symbol(name) != nullptr;
}

bool CNetSdk::InitSDK(int sdkType) { QARN_CALL_BOOL(InitSDK, sdkType); }

void CNetSdk::UnInitSDK() { QARN_CALL_VOID(UnInitSDK); }

int CNetSdk::LoginDevice(const char* address, int port, const char* user, const char* password,
                         LOGIN_RESULT_INFO* info, int reserved)
{
    QARN_CALL_INT(LoginDevice, address, port, user, password, info, reserved);
}

void CNetSdk::Logout(int loginHandle) { QARN_CALL_VOID(Logout, loginHandle); }

// The callback and user pointer go to the adapter as they are and nothing is kept here, so the
// caller has to keep what user points to alive for as long as the adapter may call back.
int CNetSdk::StartRealPlay(int loginHandle, int channel, int streamType, int window,
                           RealDataCallback fn_, void* user)
{
    QARN_CALL_INT(StartRealPlay, loginHandle, channel, streamType, window, fn_, user);
}

// Gives the adapter's int, where StopTalk, StopPlayback and StopDownLoad give a bool; 0 also
// stands for an absent function.
int CNetSdk::StopRealPlay(int realHandle, int reserved1, int reserved2)
{
    QARN_CALL_INT(StopRealPlay, realHandle, reserved1, reserved2);
}

int CNetSdk::StartTalk(int loginHandle, const void* format, TalkDataCallback fn_, void* user)
{
    QARN_CALL_INT(StartTalk, loginHandle, format, fn_, user);
}

bool CNetSdk::StopTalk(int talkHandle, int reserved) { QARN_CALL_BOOL(StopTalk, talkHandle, reserved); }

int CNetSdk::SendTalkData(int talkHandle, const char* data, int length)
{
    QARN_CALL_INT(SendTalkData, talkHandle, data, length);
}

// When the function is absent the buffer is left untouched, so its contents count only after a
// true result.
bool CNetSdk::GetDevConfig(int loginHandle, int cmd, int channel, void* buffer, int timeoutMs,
                           int extra, bool raw)
{
    QARN_CALL_BOOL(GetDevConfig, loginHandle, cmd, channel, buffer, timeoutMs, extra, raw);
}

bool CNetSdk::SetDevConfig(int loginHandle, int cmd, int channel, const void* buffer, int extra,
                           bool raw)
{
    QARN_CALL_BOOL(SetDevConfig, loginHandle, cmd, channel, buffer, extra, raw);
}

bool CNetSdk::MakeKeyFrame(int value1, int value2, int value3)
{
    QARN_CALL_BOOL(MakeKeyFrame, value1, value2, value3);
}

bool CNetSdk::SendPtzCtrl(int loginHandle, int channel, int code, PTZ_PARAM* param, void* answer,
                          int extended, bool flag)
{
    QARN_CALL_BOOL(SendPtzCtrl, loginHandle, channel, code, param, answer, extended, flag);
}

// The spelling is part of the exported name, since the macro builds "Qarn_QueryRecrodFile" from
// it. Changing it here alone would break the lookup.
int CNetSdk::QueryRecrodFile(const RECORD_QUERY_PARAM* cond, QueryCallback fn_, void* user)
{
    QARN_CALL_INT(QueryRecrodFile, cond, fn_, user);
}

int CNetSdk::PlaybackByRecordFile(int loginHandle, int channel, const RECORD_FILE_INFO* file,
                                  PosCallback pos, DataCallback data, void* user)
{
    QARN_CALL_INT(PlaybackByRecordFile, loginHandle, channel, file, pos, data, user);
}

int CNetSdk::DownLoadByRecordFile(int loginHandle, int channel, const RECORD_FILE_INFO* file,
                                  const char* savePath, PosCallback pos, void* user)
{
    // The lambda confines the macro's return, so the handle can be looked at before this method
    // returns. With a handle of 0 or a null path the file step is skipped.
    const int handle = [&] { QARN_CALL_INT(DownLoadByRecordFile, loginHandle, channel, file, savePath, pos, user); }();
    // The adapter made the file as it started: it is the operator's, for the operator's folder.
    if (handle != 0 && savePath != nullptr)
        FollowPersonUmask(QFile::decodeName(savePath));
    return handle;
}

// The old binding passed one more 0 here (and two more to PlaybackControl); with the contract's
// own signature the callee sees exactly the same arguments, without calling through a pointer
// of the wrong type.
int CNetSdk::PlaybackByTime(int loginHandle, int channel, int beginTime, int endTime,
                            PosCallback pos, DataCallback data, void* user)
{
    QARN_CALL_INT(PlaybackByTime, loginHandle, channel, beginTime, endTime, pos, data, user);
}

bool CNetSdk::PlaybackControl(int playHandle, int cmd, int value)
{
    QARN_CALL_BOOL(PlaybackControl, playHandle, cmd, value);
}

bool CNetSdk::PausePlayback(int playHandle, int reserved1, int reserved2, bool pause)
{
    QARN_CALL_BOOL(PausePlayback, playHandle, reserved1, reserved2, pause);
}

bool CNetSdk::StopPlayback(int playHandle, int reserved1, int reserved2)
{
    QARN_CALL_BOOL(StopPlayback, playHandle, reserved1, reserved2);
}

bool CNetSdk::StopDownLoad(int downloadHandle, int reserved1, int reserved2)
{
    QARN_CALL_BOOL(StopDownLoad, downloadHandle, reserved1, reserved2);
}

bool CNetSdk::SeekPlayBack(int playHandle, int positionA, int positionB, int reserved1, int reserved2)
{
    QARN_CALL_BOOL(SeekPlayBack, playHandle, positionA, positionB, reserved1, reserved2);
}

// If the function is absent, out and count keep the values the caller gave them, so read them only
// after a true result.
bool CNetSdk::SearchDevice(SEARCH_DEVICE_INFO* out, int* count, int waitMs)
{
    QARN_CALL_BOOL(SearchDevice, out, count, waitMs);
}

// The callback arrives as an untyped pointer, so the compiler cannot check its signature; the
// caller must pass a function of the form the adapter expects for that kind.
void CNetSdk::SetMessageCallback(int kind, void* fn_, void* user)
{
    QARN_CALL_VOID(SetMessageCallback, kind, fn_, user);
}

bool CNetSdk::SynDeviceTime(int loginHandle) { QARN_CALL_BOOL(SynDeviceTime, loginHandle); }
