/*
 * Forwards written blocks to a replaceable callback.
 */
#include "engine/audio/QMyIODevice.h"

#include <limits>

QMyIODevice::QMyIODevice(QObject* parent) : QIODevice(parent) {}

void QMyIODevice::SetCallback(Callback callback, void* user)
{
    std::lock_guard lock(m_mutex);
    m_callback = callback;
    m_user = user;
}

qint64 QMyIODevice::readData(char*, qint64) { return 0; }

qint64 QMyIODevice::writeData(const char* data, qint64 size)
{
    // Held during the callback, so SetCallback returns only after a running call has ended. The
    // callback must not call SetCallback itself: it would deadlock.
    std::lock_guard lock(m_mutex);
    if (m_callback && data && size > 0) {
        // Blocks of a capture are small; a huge write is handed over in pieces.
        qint64 done = 0;
        while (done < size) {
            const auto piece = static_cast<int32_t>(std::min<qint64>(size - done, std::numeric_limits<int32_t>::max()));
            m_callback(data + done, piece, m_user);
            done += piece;
        }
    }
    // Dropped blocks count as written too, so the source sees no short write.
    return size;
}
