#pragma once

#include <cstdint>

// The part of a decode channel that playback sessions use: the port of a playback window
// (64 + window) on which the played stream is decoded and shown. The engine's implementation
// forwards to the decode-channel pool; tests install channels of their own.
//
// Threads: the playback module thread (open, windows, pause, stop), the session's position
// thread (IsOpen, QueryInfo) and adapter threads (InputData), as with the decode channel itself.
class IPlaybackChannel {
public:
    virtual ~IPlaybackChannel() = default;

    // Window handles are the window ids the user interface passes in its commands.
    virtual void AddWindow(int32_t window, int32_t partner) = 0;
    // Returns the number of main windows left.
    virtual int RemoveWindow(int32_t window, int32_t partner) = 0;
    virtual bool OpenStream(int factory, int mode) = 0;
    virtual bool IsOpen() const = 0;
    virtual bool CloseStream() = 0;
    virtual bool Play() = 0;
    // Stops decoding and removes every window.
    virtual bool Stop() = 0;
    virtual bool Pause(bool pause) = 0;
    virtual bool InputData(const char* data, int32_t length) = 0;
    virtual bool SetParam(int32_t id, const void* param) = 0;
    virtual bool QueryInfo(int32_t type, char* buffer, int32_t size, int32_t* written) = 0;
    // True when everything fed in has been decoded and handed to the windows (nothing received
    // waits to be shown). Channels that cannot tell say true.
    virtual bool IsDrained() { return true; }
};

// Where sessions find the channel of a port. By default the decode-channel pool's.
//
// Threads: Get from any thread; Install only while no session runs.
class CPlaybackChannels {
public:
    class Source {
    public:
        virtual ~Source() = default;
        // The channel of `port`, or null.
        virtual IPlaybackChannel* Get(int port) = 0;
    };

    static IPlaybackChannel* Get(int port);
    // Installs `source` (not owned; null restores the decode-channel pool).
    static void Install(Source* source);
};

// Installs a source for the life of a scope.
class CPlaybackChannelsOverride {
public:
    explicit CPlaybackChannelsOverride(CPlaybackChannels::Source& source) { CPlaybackChannels::Install(&source); }
    ~CPlaybackChannelsOverride() { CPlaybackChannels::Install(nullptr); }
    CPlaybackChannelsOverride(const CPlaybackChannelsOverride&) = delete;
    CPlaybackChannelsOverride& operator=(const CPlaybackChannelsOverride&) = delete;
};
