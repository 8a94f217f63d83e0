// The state of the Dravonet library: started flag, handlers, network parameters and every open
// login, stream and talk by handle. One instance per process (Instance()).
//
// Threads: the maps are guarded by the library's mutex, held only to look up or change them;
// connections are closed and handlers called without it.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/dravonet/client/CDravonetConnection.h"
#include "platform/dravonet/dravonet.h"
#include "platform/korvanet/wire/StopSignal.h"

namespace dravonet {

struct Login {
    int32_t handle = 0;
    std::string address;
    uint16_t port = 0;
    std::string token;
    wire::TalkEncoding talkEncoding{};
    CDravonetConnection connection;
};

struct Stream {
    int32_t handle = 0;
    int32_t loginHandle = 0;
    // Blocks that came before the data handler was installed wait for it (a live stream's first
    // key frame must not be lost to the gap between opening and installing). deliveryMutex is
    // held while the handler runs.
    std::mutex deliveryMutex;
    Dravonet_DataHandler data = nullptr;  // guarded by deliveryMutex
    void* dataUser = nullptr;             // guarded by deliveryMutex
    std::vector<std::pair<int32_t, std::vector<uint8_t>>> backlog;  // guarded by deliveryMutex
    size_t backlogBytes = 0;
    Dravonet_ProgressHandler progress = nullptr;
    void* progressUser = nullptr;
    Dravonet_TalkHandler talk = nullptr;
    void* talkUser = nullptr;
    std::atomic<int32_t> total{0};
    CDravonetConnection connection;
    std::thread notifier;  // picture downloads: reports the finished file
};

class CDravonetLibrary {
public:
    static CDravonetLibrary& Instance();

    std::mutex& Mutex() { return m_mutex; }
    std::atomic<bool> started{false};
    // Raised by the cleanup: a search under way ends at once.
    korvanet::wire::CStopSignal stopSignal;
    std::atomic<Dravonet_DisconnectHandler> disconnect{nullptr};
    std::atomic<void*> disconnectUser{nullptr};
    std::atomic<Dravonet_MessageHandler> message{nullptr};
    std::atomic<void*> messageUser{nullptr};
    wire::NetParams params{5000, 1000, 1, 0, 3000, 0, 1000, {}};  // guarded by Mutex()

    int32_t NextHandle();
    std::shared_ptr<Login> FindLogin(int32_t handle);
    std::shared_ptr<Stream> FindStream(int32_t handle);
    // False, and nothing kept, once the library is cleaned up: the login would outlive it.
    bool AddLogin(const std::shared_ptr<Login>& login);
    bool AddStream(const std::shared_ptr<Stream>& stream);
    std::shared_ptr<Login> TakeLogin(int32_t handle);
    std::shared_ptr<Stream> TakeStream(int32_t handle);
    // Removes everything; the caller closes what it got.
    void TakeAll(std::map<int32_t, std::shared_ptr<Login>>& logins,
                 std::map<int32_t, std::shared_ptr<Stream>>& streams);
    int WaitMs(int given) const;

private:
    std::mutex m_mutex;
    int32_t m_nextHandle = 1;
    std::map<int32_t, std::shared_ptr<Login>> m_logins;
    std::map<int32_t, std::shared_ptr<Stream>> m_streams;
};

// Ends a stream: closes its connection (waiting for its receive thread) and its notifier.
void CloseStream(Stream& stream);

}  // namespace dravonet
