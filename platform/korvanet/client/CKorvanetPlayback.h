// One playback or download connection of a login. Its receive thread hands playback data to the
// data callback, or writes download data into the file, and reports positions; Stop joins the
// thread, so no callback runs once it has returned.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

#include "platform/korvanet/korvanet.h"
#include "platform/korvanet/wire/KorvanetSocket.h"

namespace korvanet {

class CKorvanetPlayback {
public:
    explicit CKorvanetPlayback(int32_t handle) : m_handle(handle) {}
    ~CKorvanetPlayback() { Stop(); }
    CKorvanetPlayback(const CKorvanetPlayback&) = delete;
    CKorvanetPlayback& operator=(const CKorvanetPlayback&) = delete;

    // Playback: data goes to the data callback.
    bool OpenPlayback(const std::string& address, uint16_t port, int timeoutMs,
                      const wire::PlaybackOpenRequest& request, Korvanet_PlayDataCallback data,
                      Korvanet_PosCallback pos, void* user);
    // Download: data is written to savePath (created empty); progress goes to pos.
    bool OpenDownload(const std::string& address, uint16_t port, int timeoutMs,
                      const wire::DownloadOpenRequest& request, const char* savePath,
                      Korvanet_PosCallback pos, void* user);
    bool Control(int32_t control, int32_t value);
    void Stop();

    int32_t Handle() const { return m_handle; }

private:
    bool Open(const std::string& address, uint16_t port, int timeoutMs, uint16_t type,
              const void* request, uint32_t length);
    void ReceiveLoop();

    const int32_t m_handle;
    wire::CSocketFd m_fd;
    std::thread m_thread;
    std::mutex m_sendMutex;
    Korvanet_PlayDataCallback m_data = nullptr;
    Korvanet_PosCallback m_pos = nullptr;
    void* m_user = nullptr;
    std::FILE* m_file = nullptr;
    int32_t m_total = 0;
    int64_t m_done = 0;
    std::atomic<bool> m_stopping{false};
};

}  // namespace korvanet
