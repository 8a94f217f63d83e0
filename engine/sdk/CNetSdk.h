// The engine's only way into one adapter library: one method per contract function, each of
// which looks its function up by name at every call and does nothing, returning 0, when the
// library lacks it (or when no library is loaded).
//
// Holds no state besides the library; every method may be called from any thread at once.
// Created and destroyed only by CSdkManager.
#pragma once

#include <memory>

#include "adapters/contract/QarnContract.h"
#include "platform/loader/CDynamicLibrary.h"

class CNetSdk {
public:
    // Calls InitSDK with the factory number; its result is kept for the registry.
    CNetSdk(int fac, std::unique_ptr<CDynamicLibrary> library);
    ~CNetSdk();
    CNetSdk(const CNetSdk&) = delete;
    CNetSdk& operator=(const CNetSdk&) = delete;

    int Fac() const { return m_fac; }
    bool InitSucceeded() const { return m_initResult; }
    // Unloads the library; every method returns 0 afterwards.
    void Unload();
    // True when the loaded library exports `name` (e.g. "Qarn_QueryRecrodFile"): for callers
    // that cannot tell "missing" from a 0 result.
    bool HasFunction(const char* name) const;

    bool InitSDK(int sdkType);
    void UnInitSDK();
    int LoginDevice(const char* address, int port, const char* user, const char* password,
                    LOGIN_RESULT_INFO* info, int reserved);
    void Logout(int loginHandle);
    int StartRealPlay(int loginHandle, int channel, int streamType, int window,
                      RealDataCallback fn, void* user);
    int StopRealPlay(int realHandle, int reserved1, int reserved2);
    int StartTalk(int loginHandle, const void* format, TalkDataCallback fn, void* user);
    bool StopTalk(int talkHandle, int reserved);
    int SendTalkData(int talkHandle, const char* data, int length);
    bool GetDevConfig(int loginHandle, int cmd, int channel, void* buffer, int timeoutMs, int extra,
                      bool raw);
    bool SetDevConfig(int loginHandle, int cmd, int channel, const void* buffer, int extra, bool raw);
    bool MakeKeyFrame(int value1, int value2, int value3);
    bool SendPtzCtrl(int loginHandle, int channel, int code, PTZ_PARAM* param, void* answer,
                     int extended, bool flag);
    int QueryRecrodFile(const RECORD_QUERY_PARAM* cond, QueryCallback fn, void* user);
    int PlaybackByRecordFile(int loginHandle, int channel, const RECORD_FILE_INFO* file,
                             PosCallback pos, DataCallback data, void* user);
    int DownLoadByRecordFile(int loginHandle, int channel, const RECORD_FILE_INFO* file,
                             const char* savePath, PosCallback pos, void* user);
    int PlaybackByTime(int loginHandle, int channel, int beginTime, int endTime, PosCallback pos,
                       DataCallback data, void* user);
    bool PlaybackControl(int playHandle, int cmd, int value);
    bool PausePlayback(int playHandle, int reserved1, int reserved2, bool pause);
    bool StopPlayback(int playHandle, int reserved1, int reserved2);
    bool StopDownLoad(int downloadHandle, int reserved1, int reserved2);
    bool SeekPlayBack(int playHandle, int positionA, int positionB, int reserved1, int reserved2);
    bool SearchDevice(SEARCH_DEVICE_INFO* out, int* count, int waitMs);
    void SetMessageCallback(int kind, void* fn, void* user);
    bool SynDeviceTime(int loginHandle);

private:
    int m_fac;
    std::unique_ptr<CDynamicLibrary> m_library;
    bool m_initResult = false;
};
