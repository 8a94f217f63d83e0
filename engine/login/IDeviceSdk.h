#pragma once

#include "adapters/contract/QarnContract.h"

// One loaded adapter library as the login and configuration modules use it: the contract
// functions those modules call, by the contract's names without the prefix. The engine's own
// implementation forwards to the adapter binding (which looks each function up by name and does
// nothing, returning 0 or false, when the library lacks it); tests put fakes here.
//
// Threads: every method may be called from any engine thread at once.
class IDeviceSdk {
public:
    virtual ~IDeviceSdk() = default;

    // The factory number of the adapter (SDKInfo.xml `fac`).
    virtual int Factory() const = 0;

    virtual int32_t LoginDevice(const char* address, int32_t port, const char* user, const char* password,
                                LOGIN_RESULT_INFO* info, int32_t reserved) = 0;
    virtual void Logout(int32_t loginHandle) = 0;
    virtual bool GetDevConfig(int32_t loginHandle, int32_t cmd, int32_t channel, void* buffer, int32_t timeoutMs,
                              int32_t extra, bool raw) = 0;
    virtual bool SetDevConfig(int32_t loginHandle, int32_t cmd, int32_t channel, const void* buffer,
                              int32_t extra, bool raw) = 0;
    virtual bool SendPtzCtrl(int32_t loginHandle, int32_t channel, int32_t code, PTZ_PARAM* param, void* answer,
                             int32_t extended, bool flag) = 0;
    virtual bool SearchDevice(SEARCH_DEVICE_INFO* out, int32_t* count, int32_t waitMs) = 0;
    virtual void SetMessageCallback(int32_t kind, void* fn, void* user) = 0;
    // Sets the device's clock to this computer's; false when the device did not take it.
    virtual bool SynDeviceTime(int32_t loginHandle) = 0;

    // Record search, playback and downloads (the playback module). An adapter without them
    // behaves like a library that lacks the functions: handles 0, false, and a query that is
    // refused (-1) rather than one that would never call back.
    virtual int32_t QueryRecrodFile(const RECORD_QUERY_PARAM*, QueryCallback, void*) { return -1; }
    virtual int32_t PlaybackByRecordFile(int32_t /*loginHandle*/, int32_t /*channel*/, const RECORD_FILE_INFO*,
                                         PosCallback, DataCallback, void*)
    {
        return 0;
    }
    virtual int32_t DownLoadByRecordFile(int32_t /*loginHandle*/, int32_t /*channel*/, const RECORD_FILE_INFO*,
                                         const char* /*savePath*/, PosCallback, void*)
    {
        return 0;
    }
    virtual int32_t PlaybackByTime(int32_t /*loginHandle*/, int32_t /*channel*/, int32_t /*begin*/, int32_t /*end*/,
                                   PosCallback, DataCallback, void*)
    {
        return 0;
    }
    virtual bool PlaybackControl(int32_t /*handle*/, int32_t /*cmd*/, int32_t /*value*/) { return false; }
    virtual bool PausePlayback(int32_t /*handle*/, bool /*pause*/) { return false; }
    virtual bool StopPlayback(int32_t /*handle*/) { return false; }
    virtual bool StopDownLoad(int32_t /*handle*/) { return false; }
    virtual bool SeekPlayBack(int32_t /*handle*/, int32_t /*positionA*/, int32_t /*positionB*/) { return false; }

    // Live streams (the real-play sessions). Not every stand-in needs them, so they are not
    // pure: an adapter view without live video opens nothing (handle 0) and closes nothing.
    // `fn` runs on the adapter's stream thread until StopRealPlay of the handle has returned.
    virtual int32_t StartRealPlay(int32_t /*loginHandle*/, int32_t /*channel*/, int32_t /*streamType*/,
                                  int32_t /*window*/, RealDataCallback /*fn*/, void* /*user*/)
    {
        return 0;
    }
    virtual bool StopRealPlay(int32_t /*realHandle*/, int32_t /*loginHandle*/, int32_t /*channel*/) { return false; }
};
