#pragma once

#include "platform/playapi/playapi.h"

#include <QString>

#include <cstdint>

class QWidget;

// The part of a playback window's decode channel (port 64 + window) that the playback handle
// drives itself: local recording files, their pause, position and speed, snapshots and clips.
// The default source forwards to the engine's decode-channel pool; tests install their own.
//
// Threads: the GUI thread; the play library calls the file-end callback on its own thread.
class ILocalPlayChannel {
public:
    virtual ~ILocalPlayChannel() = default;

    virtual bool OpenFile(const QString& path) = 0;
    virtual bool CloseFile() = 0;
    // False when the play library says the open file holds no picture it can show (not a
    // recording at all, or one of a codec it lacks): it opened, but would play nothing. True when
    // it holds one, or the library cannot tell.
    virtual bool FileHoldsPictures() = 0;
    virtual void AddWindow(QWidget* window, QWidget* secondary) = 0;
    virtual int RemoveWindow(QWidget* window, QWidget* secondary) = 0;
    virtual bool Play() = 0;
    virtual bool Stop() = 0;
    virtual bool Pause(bool pause) = 0;
    virtual bool SetPlayPos(float position) = 0;
    virtual bool Fast() = 0;
    virtual bool Slow() = 0;
    virtual bool SetParam(int32_t id, const void* param) = 0;
    virtual bool SetFileEndCallBack(PlayApi_FileEndCallback callback, void* user) = 0;
    // `path` is already in the local code page.
    virtual bool CatchPic(const char* path, int32_t format) = 0;
    virtual bool StartDataRecord(const QString& path, int32_t format) = 0;
    virtual bool StopDataRecord() = 0;
};

// Where the playback handle finds the channel of a port.
class CLocalPlayChannels {
public:
    class Source {
    public:
        virtual ~Source() = default;
        virtual ILocalPlayChannel* Get(int port) = 0;
    };

    // The channel of `port`, or null.
    static ILocalPlayChannel* Get(int port);
    // Installs `source` (not owned); null restores the decode-channel pool.
    static void Install(Source* source);
};
