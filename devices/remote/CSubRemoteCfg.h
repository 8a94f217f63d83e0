#pragma once

#include <QWidget>

#include <cstdint>
#include <memory>
#include <vector>

// Hosts the remote-configuration pages (Setrix) of one device in the main window's centre area
// and answers their requests: command 0 from the data store, every other block by a
// configuration request to the device (262 read, 263 write) whose reply it waits for.
//
// Waiting: a read or write runs a local event loop until its own reply arrives or the wait
// times out (ReplyTimeoutMs, -1 then), or the program quits (-1 too). The GUI keeps running
// meanwhile; a second request started from inside the wait is refused (-1) rather than
// nested. Every write waits for and returns its own result.
//
// Buffers: the engine never sees Setrix's memory. Each request gets a buffer of the host's of
// the size Setrix gave (registered with that size, so the engine checks it), a write's data is
// copied into it before the request goes out, and a read's answer is copied into Setrix's
// buffer only when it arrived in time. A buffer whose wait timed out stays alive until its
// reply comes, so a late answer never lands in freed memory.
//
// Threads: everything runs in the GUI thread except OnConfigReply, which the main window's
// dispatcher calls in its reply-pump thread for every reply to 262 and to 263.
class CSubRemoteCfg : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDefaultReplyTimeoutMs = 15000;

    explicit CSubRemoteCfg(QWidget* parent = nullptr);
    ~CSubRemoteCfg() override;

    // The device whose pages are shown; Setrix reads it again. Setrix's result.
    bool SetDevice(long lDevID);
    long Device() const { return m_deviceId; }
    // Shows the host and places the pages over it. Setrix's result.
    bool ShowPage(bool show);

    // Reply-pump thread: the reply to request `requestId` with its result. Ids this host is not
    // waiting for are ignored.
    void OnConfigReply(int requestId, int result);

    // The callbacks' work (GUI thread). 0 done, -1 failed.
    int OnGetConfig(int command, int channel, int bufferSize, void* buffer, int extra);
    int OnSetConfig(int command, int channel, const void* data, int size, int extra);

    void SetReplyTimeoutMs(int ms) { m_timeoutMs = ms; }
    int ReplyTimeoutMs() const { return m_timeoutMs; }

signals:
    // A reply arrived (emitted in the pump thread; ends the waiting loop in the GUI thread).
    void sig_exit();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // Posts the request with a host buffer holding `bytes` (size = the block's), then waits.
    // On success a read's answer is copied back into `bytes`.
    int Request(int type, int command, int channel, int extra, std::vector<uint8_t>& bytes);
    // Runs the local loop until request `requestId` is answered or the wait times out; its
    // result, or -1 after a time-out.
    int WaitForReply(int requestId);

    long m_deviceId = 0;
    bool m_waiting = false;
    int m_timeoutMs = kDefaultReplyTimeoutMs;
};

// The callbacks handed to Setrix; `user` is the host. A null user fails (-1).
int RemoteCfgGetCallback(int command, int channel, int bufferSize, void* buffer, void* user, int extra);
int RemoteCfgSetCallback(int command, int channel, void* data, void* user, int extra, int size);
