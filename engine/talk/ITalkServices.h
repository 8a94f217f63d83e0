#pragma once

#include "adapters/contract/QarnCallbacks.h"

#include <cstdint>

// The adapter and play-library calls of a talk session. The engine's own implementation
// (CTalkServices) goes to the device's adapter in the SDK registry and to the play library
// through the decode-channel pool; tests install their own (there is no microphone on a test
// machine, so a test drives the capture callback itself).
//
// Threads: called on the talk module's thread, except InputAudio (adapter thread) and
// SendTalkData (capture thread).
class ITalkServices {
public:
    using CaptureCallback = void (*)(const char* data, int32_t length, void* user);

    virtual ~ITalkServices() = default;

    // Adapters, by factory number.
    virtual bool HasAdapter(int factory) = 0;
    virtual int StartTalk(int factory, int loginHandle, const void* format, TalkDataCallback fn, void* user) = 0;
    virtual int SendTalkData(int factory, int talkHandle, const char* data, int length) = 0;
    virtual bool StopTalk(int factory, int talkHandle) = 0;

    // Play library of the device's factory: microphone capture and one audio port.
    virtual bool OpenAudioRecord(int factory, CaptureCallback fn, int bits, int rate, int blockBytes, void* user) = 0;
    virtual bool CloseAudioRecord(int factory) = 0;
    virtual bool OpenAudioPort(int factory, int port) = 0;
    virtual bool CloseAudioPort(int factory, int port) = 0;
    virtual bool InputAudio(int factory, int port, const char* data, int length) = 0;

    // The services in use: the installed ones, else the engine's own.
    static ITalkServices& Current();
    // Installs `services` (not owned; null restores the engine's own). Not while talk runs.
    static void Install(ITalkServices* services);
};
