// One stream connection of a login: a live stream or a talk. Its receive thread hands every
// block to the installed callback while holding the callback lock, so clearing the callback
// waits for a call in flight and Stop (which joins the thread) ends all calls.
#pragma once

#include <cstdint>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/korvanet/korvanet.h"
#include "platform/korvanet/wire/KorvanetSocket.h"

namespace korvanet {

class CKorvanetStream {
public:
    explicit CKorvanetStream(int32_t handle) : m_handle(handle) {}
    ~CKorvanetStream() { Stop(); }
    CKorvanetStream(const CKorvanetStream&) = delete;
    CKorvanetStream& operator=(const CKorvanetStream&) = delete;

    // Connects, sends the opening request and waits for its answer; then the thread runs.
    // With holdUntilCallback the thread reads nothing until a data callback is installed, so a
    // live stream's first frame (a key frame) is not lost between opening and installing.
    bool Open(const std::string& address, uint16_t port, int timeoutMs, uint16_t openType,
              const void* request, uint32_t length, bool holdUntilCallback);
    // Ends the connection and joins the thread: no callback runs once it returns.
    void Stop();

    bool SetDataCallback(Korvanet_DataCallback fn, void* user);
    bool ClearDataCallback(Korvanet_DataCallback fn, void* user);
    void SetTalkCallback(Korvanet_TalkCallback fn, void* user);

    // Sends one message on the connection (talk audio).
    bool Send(uint16_t type, const void* data, uint32_t length);

    int32_t Handle() const { return m_handle; }

private:
    void ReceiveLoop();

    const int32_t m_handle;
    wire::CSocketFd m_fd;
    std::thread m_thread;
    std::mutex m_sendMutex;
    std::mutex m_callbackMutex;  // held while a callback runs
    std::condition_variable m_released;
    bool m_held = false;         // guarded by m_callbackMutex
    Korvanet_DataCallback m_dataFn = nullptr;
    void* m_dataUser = nullptr;
    Korvanet_TalkCallback m_talkFn = nullptr;
    void* m_talkUser = nullptr;
};

}  // namespace korvanet
