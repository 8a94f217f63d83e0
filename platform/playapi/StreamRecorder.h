// Writes a port's incoming frames to a file, header and payload as received.
//
// Writing starts at the first key frame, so every recording plays from its first byte. A failed
// write ends the recording (later frames would leave a hole a player cannot see) and is reported
// by Stop. Used under the owning port's record mutex.
#pragma once

#include "platform/playapi/EncodedFrame.h"

#include <cstdio>
#include <memory>
#include <string>

namespace playapi {

class StreamRecorder {
public:
    // Creates or truncates path. Null when the file cannot be created.
    static std::unique_ptr<StreamRecorder> Create(const std::string& path);
    ~StreamRecorder();
    StreamRecorder(const StreamRecorder&) = delete;
    StreamRecorder& operator=(const StreamRecorder&) = delete;

    void Write(const EncodedFrame& frame);
    // Closes the file; false when a write or the close failed.
    bool Finish();

private:
    explicit StreamRecorder(std::FILE* file) : m_file(file) {}

    std::FILE* m_file;
    bool m_started = false;  // a key frame has been written
    bool m_failed = false;
};

}  // namespace playapi
