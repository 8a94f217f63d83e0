// A recorded stream file opened for playback: the frame index built at open, and frame reads.
//
// Open scans the headers once (payloads are skipped, not read); bytes that are not a frame are
// stepped over as the live parser does, and a last frame cut short by the end of the file is left
// out. Read is used only by the port's decode thread.
#pragma once

#include "platform/playapi/EncodedFrame.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace playapi {

class RecordedFile {
public:
    struct Entry {
        int64_t offset = 0;  // of the header
        framing::FrameHeaderInfo header;
    };

    static std::unique_ptr<RecordedFile> Open(const std::string& path);
    ~RecordedFile();
    RecordedFile(const RecordedFile&) = delete;
    RecordedFile& operator=(const RecordedFile&) = delete;

    const std::vector<Entry>& Entries() const { return m_entries; }
    // Entry numbers of the video frames, in file order; positions count these.
    const std::vector<size_t>& VideoEntries() const { return m_video; }
    size_t VideoCount() const { return m_video.size(); }
    // The video number of the key frame at or before video number v (v itself when it is one).
    size_t KeyAtOrBefore(size_t v) const;
    // Frames per second of the first key frame (25 when unknown).
    int FrameRate() const { return m_frameRate; }

    // Reads entry number e. False on a read error.
    bool Read(size_t e, EncodedFrame& frame);

private:
    explicit RecordedFile(std::FILE* file) : m_file(file) {}
    bool Scan();

    std::FILE* m_file;
    std::vector<Entry> m_entries;
    std::vector<size_t> m_video;
    std::vector<bool> m_isKey;  // per video number
    int m_frameRate = 25;
};

}  // namespace playapi
