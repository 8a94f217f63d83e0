// A decode channel: the engine's handle on one port of a play library.
//
// It remembers which play library serves the port, whether a stream or file is open on it, and
// which video windows show its pictures; each decoded picture is handed to the frame-delivery
// object (NewPlayer) for every one of those windows. Channels belong to the decode-channel pool
// (CDecodeChannelManage), which creates one per port and deletes them at shutdown.
//
// Threads: the module thread that uses the channel (open, close, windows, record, snapshot,
// colour, volume, rectangles, playback controls), the adapters' stream threads (InputData) and
// the play library's decode thread (frames). The mutex guards the two window maps only; it is
// held while a frame is handed to NewPlayer, whose calls only queue or copy. Lock order: the
// real-play module's session mutex, then this mutex, then NewPlayer's registry, then a window.
// The open flag, library index and pause flag are written by the one module thread using the
// channel. A playback window's channel passes between the playback module (device playback) and
// the GUI thread (local files) only once the one using it has closed what it opened.
//
// Play-library operations fail (false, 0 or 0.0) without a call when no library is loaded under
// the channel's index.
#pragma once

#include "engine/decode/RenderKey.h"
#include "platform/playapi/playapi.h"

#include <QString>

#include <cstdint>
#include <map>
#include <mutex>

class CPlaySdk;
class QWidget;

class CDecodeChannel {
public:
    explicit CDecodeChannel(int port);
    // Releases the map's keys; closes nothing on the play library.
    virtual ~CDecodeChannel();
    CDecodeChannel(const CDecodeChannel&) = delete;
    CDecodeChannel& operator=(const CDecodeChannel&) = delete;

    // ---- Windows (the channel's own) --------------------------------------------------------

    // Adds a window showing the main picture and, when `secondary` is not null, one showing the
    // secondary picture of SVAC two-window display. A window already present, or null, is left
    // alone.
    virtual void AddWindow(QWidget* window, QWidget* secondary = nullptr);
    // Removes the windows found; returns the number of main windows left.
    virtual int RemoveWindow(QWidget* window, QWidget* secondary = nullptr);
    // Removes every window of both maps.
    virtual void ClearWindows();
    // True when the window shows this channel's main picture.
    virtual bool HasWindow(QWidget* window);
    // Green rectangle over the picture, in the window's drawing-area coordinates; left == right
    // and top == bottom switch it off. Nothing when the window is not a main window.
    virtual void SetDrawRect(QWidget* window, int left, int top, int right, int bottom);
    // Digital zoom: the part of the picture under the window rectangle fills the window.
    // enable false shows the whole picture again. Nothing when the window is not a main window.
    virtual void SetZoomRect(QWidget* window, int left, int top, int right, int bottom, bool enable);

    // ---- Play library (implemented by the software channel) ----------------------------------

    // Chooses the play library for the adapter `factory` and opens a stream on the port; mode 0
    // asks the library to pace pictures itself, live and playback pass 1. True when a stream is
    // already open; false, changing nothing, when a file is open.
    virtual bool OpenStream(int factory, int mode) = 0;
    // True when nothing is open; else closes the stream. False, changing nothing, when a file is
    // open.
    virtual bool CloseStream() = 0;
    // Opens a local recording (UTF-8 path); its file name starts with the factory number of the
    // adapter that recorded it ("3_..."), which chooses the play library. `reserved` is unused.
    // False, changing nothing, while a stream or file is open on the port: whoever opened it
    // closes it first.
    virtual bool OpenFile(int reserved, const QString& path) = 0;
    // Closes the file; the channel counts as closed whatever the library said. False, changing
    // nothing, when a stream is open.
    virtual bool CloseFile() = 0;
    // Starts decoding and tells the windows to play.
    virtual bool Play() = 0;
    // Stops decoding and removes every window. `reserved` is unused.
    virtual bool Stop(int reserved = 0) = 0;
    // Stream bytes from an adapter, passed on without a copy.
    virtual bool InputData(const char* data, int32_t length) = 0;
    virtual bool PlaySound() = 0;
    virtual bool StopSound() = 0;
    // `path` is already in the local code page.
    virtual bool CatchPic(const char* path, int32_t type) = 0;
    virtual bool SetColor(int32_t brightness, int32_t contrast, int32_t saturation, int32_t hue) = 0;
    // Each pointer gets the library's value, or 0 when the call failed.
    virtual bool GetColor(int32_t* brightness, int32_t* contrast, int32_t* saturation, int32_t* hue) = 0;
    virtual bool Fast() = 0;
    virtual bool Slow() = 0;
    // 1 pauses, 0 resumes; on success the windows switch between playing and paused.
    virtual bool Pause(int32_t pause) = 0;
    virtual bool SetPlayPos(float position) = 0;
    virtual float GetPlayPos() = 0;
    virtual bool StepForward() = 0;
    virtual bool StepBack() = 0;
    virtual int32_t GetBufferValue(int32_t kind) = 0;
    virtual int32_t GetSourceBufferRemain() = 0;
    virtual bool ResetSourceBuffer() = 0;
    // Empties the decoded pictures, then the received data; true when both were emptied.
    virtual bool ResetBuffer() = 0;
    virtual bool RefreshPlay() = 0;
    virtual bool QueryInfo(int32_t type, char* buffer, int32_t size, int32_t* written) = 0;
    // Records the port's incoming stream into `path` (UTF-8).
    virtual bool StartDataRecord(const QString& path, int32_t type) = 0;
    virtual bool StopDataRecord() = 0;
    // 0..65535.
    virtual bool SetVolume(int32_t volume) = 0;
    virtual int32_t GetVolume() = 0;
    // PLAYAPI_PARAM_DISPLAY_MODE or PLAYAPI_PARAM_DECODE; the record is read during the call.
    virtual bool SetParam(int32_t id, const void* param) = 0;
    virtual bool SetFileEndCallBack(PlayApi_FileEndCallback callback, void* user) = 0;
    virtual bool SetNeedDecodePasswordCallbackFun(PlayApi_DecodePasswordCallback callback, void* user) = 0;

    // ---- State --------------------------------------------------------------------------------

    bool IsOpen() const { return m_open; }
    int PlaySdkIndex() const { return m_playSdkIndex; }
    int Port() const { return m_port; }
    // Number of windows in the main / secondary map.
    int MainWindowCount();
    int SecondaryWindowCount();

protected:
    // Removes a key from NewPlayer and drops the map's reference. Caller holds m_mutex.
    static void DropKey(RENDER_KEY* key);

    bool m_open = false;
    bool m_fileOpen = false;  // what is open is a file (else a stream)
    int m_playSdkIndex = 0;
    const int m_port;
    std::map<QWidget*, RENDER_KEY*> m_mainWindows;
    std::map<QWidget*, RENDER_KEY*> m_secondaryWindows;
    std::mutex m_mutex;
};
