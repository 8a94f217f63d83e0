// Collects what a port's callbacks deliver, for tests. Waits are bounded only as a guard against
// a hang; no test relies on their length.
#pragma once

#include "platform/playapi/playapi.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace testing_playapi {

// One picture in packed form: the Y rows, then U, then V when it came through OnPlanes. strideY
// stays 0 when it came through OnPicture.
struct DeliveredPicture {
    int port = 0;
    int width = 0;
    int height = 0;
    int strideY = 0;  // planes callback only
    std::vector<uint8_t> yuv;
};

// The callbacks are static and find their collector through the user pointer, so that pointer must
// be the collector's address and the object must outlive the callbacks. One mutex guards the three
// lists, and one condition variable serves all the waits.
class PictureCollector {
public:
    static void OnPicture(int32_t port, const char* buffer, int32_t size, int32_t width, int32_t height,
                          int32_t, int32_t, void* user)
    {
        auto* self = static_cast<PictureCollector*>(user);
        std::lock_guard lock(self->m_mutex);
        DeliveredPicture p;
        p.port = port;
        p.width = width;
        p.height = height;
        p.yuv.assign(buffer, buffer + size);
        self->m_pictures.push_back(std::move(p));
        // All waiters are woken because they wait for different lists; waking one could pick a
        // thread whose condition is still false.
        self->m_cv.notify_all();
    }
    // The planes callback: the picture is packed here as the decode callback would have had it;
    // strideY keeps the Y stride it was lent with.
    static void OnPlanes(int32_t port, const PlayApi_Planes* picture, int32_t, void* user)
    {
        auto* self = static_cast<PictureCollector*>(user);
        DeliveredPicture p;
        p.port = port;
        p.width = picture->width;
        p.height = picture->height;
        p.strideY = picture->strideY;
        // Copies width bytes per row and steps by stride, leaving the padding out. The row is
        // widened before multiplying so that the offset is not computed in int.
        const auto append = [&](const uint8_t* plane, int stride, int width, int rows) {
            for (int row = 0; row < rows; ++row)
                p.yuv.insert(p.yuv.end(), plane + static_cast<ptrdiff_t>(row) * stride,
                             plane + static_cast<ptrdiff_t>(row) * stride + width);
        };
        append(picture->y, picture->strideY, picture->width, picture->height);
        // Chroma has half the width and height: a 64x48 picture packs to 3072 + 768 + 768 = 4608
        // bytes.
        append(picture->u, picture->strideC, picture->width / 2, picture->height / 2);
        append(picture->v, picture->strideC, picture->width / 2, picture->height / 2);
        // Locked only after packing, so the row copies do not hold up other threads.
        std::lock_guard lock(self->m_mutex);
        self->m_pictures.push_back(std::move(p));
        self->m_cv.notify_all();
    }
    static void OnError(int32_t port, int32_t code, void* user)
    {
        auto* self = static_cast<PictureCollector*>(user);
        std::lock_guard lock(self->m_mutex);
        self->m_errors.push_back({port, code});
        self->m_cv.notify_all();
    }
    static void OnFileEnd(int32_t port, void* user)
    {
        auto* self = static_cast<PictureCollector*>(user);
        std::lock_guard lock(self->m_mutex);
        self->m_fileEnds.push_back(port);
        self->m_cv.notify_all();
    }

    // True once count pictures arrived (false after the guard time).
    bool WaitForPictures(size_t count)
    {
        std::unique_lock lock(m_mutex);
        // The condition is tested before sleeping, so pictures that came earlier count and the
        // call may return at once. The count is the total since the last Clear, not the number of
        // new arrivals.
        return m_cv.wait_for(lock, kGuard, [&] { return m_pictures.size() >= count; });
    }
    bool WaitForErrors(size_t count)
    {
        std::unique_lock lock(m_mutex);
        return m_cv.wait_for(lock, kGuard, [&] { return m_errors.size() >= count; });
    }
    bool WaitForFileEnds(size_t count)
    {
        std::unique_lock lock(m_mutex);
        return m_cv.wait_for(lock, kGuard, [&] { return m_fileEnds.size() >= count; });
    }

    // Returns a copy made under the lock, so a test can examine it while callbacks keep adding.
    std::vector<DeliveredPicture> Pictures()
    {
        std::lock_guard lock(m_mutex);
        return m_pictures;
    }
    std::vector<std::pair<int, int>> Errors()
    {
        std::lock_guard lock(m_mutex);
        return m_errors;
    }
    size_t FileEnds()
    {
        std::lock_guard lock(m_mutex);
        return m_fileEnds.size();
    }
    // Restarts the totals the waits compare with; a callback that runs after this counts toward
    // the next wait.
    void Clear()
    {
        std::lock_guard lock(m_mutex);
        m_pictures.clear();
        m_errors.clear();
        m_fileEnds.clear();
    }

private:
    static constexpr std::chrono::seconds kGuard{20};
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<DeliveredPicture> m_pictures;
    // Pairs of port and error code, in order of arrival.
    std::vector<std::pair<int, int>> m_errors;
    std::vector<int> m_fileEnds;
};

}  // namespace testing_playapi
