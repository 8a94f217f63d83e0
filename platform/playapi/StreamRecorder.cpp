/*
 * Appends frames to a stdio file and latches the first failure in m_failed, which Finish returns
 * after closing.
 */
#include "platform/playapi/StreamRecorder.h"

namespace playapi {

std::unique_ptr<StreamRecorder> StreamRecorder::Create(const std::string& path)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return nullptr;
    }
    return std::unique_ptr<StreamRecorder>(new StreamRecorder(file));
}

StreamRecorder::~StreamRecorder()
{
    Finish();
}

void StreamRecorder::Write(const EncodedFrame& frame)
{
    if (m_file == nullptr || m_failed) {
        return;
    }
    if (!m_started) {
        if (!frame.IsKey()) {
            return;
        }
        m_started = true;
    }
    const size_t payload = frame.PayloadSize();
    if (std::fwrite(frame.headerBytes, 1, frame.header.headerSize, m_file) != frame.header.headerSize ||
        (payload > 0 && std::fwrite(frame.Payload(), 1, payload, m_file) != payload)) {
        m_failed = true;
    }
}

bool StreamRecorder::Finish()
{
    // The destructor calls this again after an explicit Finish; the null file prevents a second
    // fclose and repeats the result.
    if (m_file == nullptr) {
        return !m_failed;
    }
    // stdio flushes its buffer here, so a full disk may show up only now.
    if (std::fclose(m_file) != 0) {
        m_failed = true;
    }
    m_file = nullptr;
    return !m_failed;
}

}  // namespace playapi
