// Korvanet downloads whose device goes away before the file is complete.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/korvanet/korvanet.h"
#include "platform/korvanet/wire/KorvanetSocket.h"

namespace {

using namespace korvanet::wire;

// A device that accepts one login, then cuts the download it is asked for after one block.
class CCuttingDevice {
public:
    // The listener is opened in the initializer list, before the body binds it and long before the
    // serving thread uses it.
    CCuttingDevice() : m_listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The address leaves the port at 0, so the system picks a free one. If bind or listen
        // fails, the constructor returns with m_port still 0 and no thread started; the test
        // checks Port() for that before it goes on.
        if (::bind(m_listener.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
            || ::listen(m_listener.Get(), 4) != 0) {
            return;
        }
        // The chosen port is known only after bind and has to be read back. It is stored before
        // the thread starts, so the thread never races with Port().
        socklen_t length = sizeof address;
        ::getsockname(m_listener.Get(), reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { Run(); });
    }
    ~CCuttingDevice()
    {
        // The shutdown has to come before the join, or a thread still blocked in accept would keep
        // the destructor waiting for ever.
        m_listener.Shutdown();  // wakes an accept that waits for a client that never came
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }

    uint16_t Port() const { return m_port; }
    static constexpr int32_t kTotal = 1000;
    // The only data the device sends. The test compares both the reported position and the saved
    // file with these ten bytes.
    static constexpr uint8_t kBlock[10] = {0, 0, 1, 0xFC, 2, 0, 0, 0, 0x41, 0x42};

private:
    void Run()
    {
        // The conversation is strictly ordered: one login connection, then one download
        // connection, both taken from the same listener. Any other first message ends the thread,
        // and the client then sees its call fail.
        CSocketFd login(::accept(m_listener.Get(), nullptr, nullptr));
        FrameHeader header{};
        std::vector<uint8_t> payload;
        if (!login.Valid() || !RecvMessage(login.Get(), header, payload) || header.type != kLogin) {
            return;
        }
        LoginReply reply{};
        reply.token[0] = 7;
        SendMessage(login.Get(), kLogin, kOk, header.sequence, &reply, sizeof reply);

        {
            // The inner scope limits the download connection's life to this block, while the login
            // connection outside it stays open. The client therefore loses the transfer alone, not
            // its login.
            CSocketFd download(::accept(m_listener.Get(), nullptr, nullptr));
            if (!download.Valid() || !RecvMessage(download.Get(), header, payload)
                || header.type != kDownloadOpen) {
                return;
            }
            // The reply announces 1000 bytes, but only the 10 of kBlock follow. That gap is what
            // lets the client tell a cut from a finished file.
            SendMessage(download.Get(), kDownloadOpen, kOk, header.sequence, &kTotal, sizeof kTotal);
            const int32_t dataType = kDataStream;
            SendMessage(download.Get(), kMediaFrame, kOk, 0, &dataType, sizeof dataType, kBlock, sizeof kBlock);
        }  // gone without the end of the file
        // The login stays until the client leaves.
        while (RecvMessage(login.Get(), header, payload)) {
            // The loop ends either on a logout, which is answered first, or when RecvMessage fails
            // because the client has closed the connection.
            if (header.type == kLogout) {
                SendMessage(login.Get(), kLogout, kOk, header.sequence, nullptr, 0);
                break;
            }
        }
    }

    CSocketFd m_listener;
    uint16_t m_port = 0;
    std::thread m_thread;
};

// Positions in the order they were reported, shared between the callback and the waiting test; the
// mutex guards the vector.
struct Progress {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<int32_t> positions;
};

// The user pointer is the test's local Progress, so that object has to outlive the download.
void OnProgress(int32_t, int32_t, int32_t position, void* user)
{
    auto* progress = static_cast<Progress*>(user);
    std::lock_guard lock(progress->mutex);
    progress->positions.push_back(position);
    progress->changed.notify_all();
}

TEST(KorvanetDownload, ACutConnectionIsReportedAsAFailureNotAnEnd)
{
    CCuttingDevice device;
    ASSERT_NE(device.Port(), 0);
    ASSERT_GT(Korvanet_Start(nullptr, nullptr), 0);
    uint8_t info[kDeviceInfoSize] = {};
    int32_t error = -1;
    const int32_t login = Korvanet_Login("127.0.0.1", device.Port(), "admin", "admin", info, 0, &error);
    ASSERT_NE(login, 0) << error;

    const std::string path = ::testing::TempDir() + "korvanet_cut_" + std::to_string(::getpid());
    RecordEntry entry{};
    entry.size = 1;
    CopyText(entry.fileName, sizeof entry.fileName, "ch01_1.rec");
    Progress progress;
    const int32_t handle = Korvanet_GetFile(login, &entry, path.c_str(), &OnProgress, &progress);
    ASSERT_NE(handle, 0);
    {
        std::unique_lock lock(progress.mutex);
        // A negative position marks the failure. Waiting for it, rather than for the first report,
        // lets the list be compared whole.
        ASSERT_TRUE(progress.changed.wait_for(lock, std::chrono::seconds(10), [&] {
            return !progress.positions.empty() && progress.positions.back() < 0;
        }));
        // Expected are 10, the bytes received, and then -2 for the cut. A report of 1000 or of
        // some end value between them would break the equality.
        EXPECT_EQ(progress.positions, (std::vector<int32_t>{sizeof CCuttingDevice::kBlock, -2}));
    }
    // The download is stopped before its file is opened for reading. What arrived before the cut
    // must still be there, neither padded to 1000 bytes nor deleted.
    EXPECT_TRUE(Korvanet_StopGetFile(handle));
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
    EXPECT_EQ(bytes, std::vector<uint8_t>(std::begin(CCuttingDevice::kBlock), std::end(CCuttingDevice::kBlock)));
    std::remove(path.c_str());
    Korvanet_Stop();
}

}  // namespace
