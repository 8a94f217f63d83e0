#pragma once

#include <QString>

#include <atomic>
#include <cstdint>
#include <map>

class CDecodeChannel;

// The live stream of one device channel: a free decode port, a stream opened on it in the play
// library, and real play started in the device's adapter, whose data goes straight into that
// stream. Every window that shows the channel is attached to the port's decode channel. The
// session also runs the channel's local recording (the play library writes the received stream
// into a file named here), snapshots, sound, colour, volume, rectangles and SVAC parameters.
//
// Threads: the real-play module's thread calls everything, under the module's session mutex,
// except OnRealData / RealDataProc, which run on the adapter's stream thread and read only the
// port. A session is destroyed only after the adapter's StopRealPlay of its handle returned.
//
// Windows are the 32-bit window ids of the commands (CIdRegistry); 0 means none.
class CRealPlaySession {
public:
    CRealPlaySession(int deviceId, int channel);
    // Closes the stream for every window when it is still open (a recording is stopped first,
    // so the file is complete).
    ~CRealPlaySession();
    CRealPlaySession(const CRealPlaySession&) = delete;
    CRealPlaySession& operator=(const CRealPlaySession&) = delete;

    // Takes the lowest free live port, opens the stream, attaches the windows and starts real
    // play. False when no port is free, the device, its adapter or the channel is missing, or
    // the play library or the adapter refused; then nothing stays attached, the port stays free
    // and the session keeps no port.
    bool Open(int32_t window, int32_t partner, int windowIndex = 0);
    // Detaches the window (and partner); when no main window is left, or for window 0, stops
    // real play, closes the stream and frees the port. Returns the main windows still attached.
    // A recording still running when the stream closes is stopped first, so the file is whole;
    // *stoppedRecording tells the caller, who reports the file.
    int Close(int32_t window = 0, int32_t partner = 0, bool* stoppedRecording = nullptr);
    void AddWindow(int32_t window, int32_t partner);
    // True when the window shows this channel's main picture.
    bool ShowsWindow(int32_t window) const;
    // Which opener (the commands' open source) put the window here; Close forgets the window.
    void NoteOpener(int32_t window, int source);
    // True while a window put here by `source` is still attached.
    bool HasOpener(int source) const;
    void SetStreamType(int streamType) { m_streamType = streamType; }

    // The adapter's RealDataCallback; user is the session.
    static void RealDataProc(int32_t realHandle, int32_t dataType, char* data, int32_t length, void* user);
    void OnRealData(int32_t realHandle, int32_t dataType, const char* data, int32_t length);

    // Starts writing the received stream into <HandleRecordPath>/<fac>_<device>_<channel+1>_<stamp>.h264.
    bool StartRecord(int fileType);
    // False when the recording could not be written whole (a write or the final close failed);
    // RecordFailed() tells it afterwards, until the next recording starts.
    bool StopRecord();
    // `path` is in the local code page.
    bool CatchPic(const char* path, int pictureType);
    bool PlaySound();
    bool SetColor(int brightness, int contrast, int saturation, int hue);
    // False, the outputs untouched, unless the stream is open.
    bool GetColor(int* brightness, int* contrast, int* saturation, int* hue);
    // Level 0-10 onto the play library's 0-65535.
    bool SetVolume(int level);
    // The level that SetVolume set reads back as that level; false without a channel.
    bool GetVolume(int* level);
    void SetDrawRect(int32_t window, int left, int top, int right, int bottom);
    void SetZoomRect(int32_t window, int left, int top, int right, int bottom, bool enable);
    // Show type 2 or 3 with a partner window shows the secondary picture beside `window`; a
    // window without partner stops showing it. `block` is 256 bytes: the decode password in its
    // first 16, the ROI flag in byte 16.
    bool SetSvacParam(int showType, const uint8_t* block, int32_t window, int32_t partner);

    // Back to the state of a new session; device, channel, times and file texts stay.
    void Reset();

    int DeviceId() const { return m_deviceId; }
    int Channel() const { return m_channel; }
    int Handle() const { return m_handle; }
    int StreamType() const { return m_streamType; }
    int Port() const { return m_port.load(); }
    bool IsRecording() const { return m_recording; }
    bool RecordFailed() const { return m_recordFailed; }
    uint32_t RecordStart() const { return m_recordStart; }
    uint32_t RecordStop() const { return m_recordStop; }
    const QString& RecordFileName() const { return m_recordFileName; }
    const QString& RecordFolder() const { return m_recordFolder; }
    // Stream bytes the adapter has delivered since the session was created (diagnostics).
    uint64_t ReceivedBytes() const { return m_receivedBytes.load(std::memory_order_relaxed); }

private:
    CDecodeChannel* PortChannel() const;
    bool ChannelOpen() const;

    const int m_deviceId;
    const int m_channel;
    int m_handle = 0;
    int m_factory = 0;  // the adapter that gave the handle
    int m_streamType = 0;
    // Read by the adapter's stream thread.
    std::atomic<int> m_port{-1};
    bool m_recording = false;
    bool m_recordFailed = false;  // the last recording stopped could not be written whole
    uint32_t m_recordStart = 0;
    uint32_t m_recordStop = 0;
    QString m_recordFileName;
    QString m_recordFolder;
    std::atomic<uint64_t> m_receivedBytes{0};
    std::atomic<bool> m_refusalReported{false};
    // window id -> open source, for the windows attached now.
    std::map<int32_t, int> m_openers;
};
