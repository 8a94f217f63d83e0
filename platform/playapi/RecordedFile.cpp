/*
 * Builds an index of a recording in one pass over its frame headers, then serves single frames
 * from it by seeking to the stored offset. Scan fills the entry list and, for video frames, two
 * parallel lists that map a video number to its entry and say whether it is a key frame. Read and
 * the key frame search rely on that index, which does not change once Open has returned.
 */
#include "platform/playapi/RecordedFile.h"

#include "platform/playapi/FrameAssembler.h"

#include <cstring>

namespace playapi {

std::unique_ptr<RecordedFile> RecordedFile::Open(const std::string& path)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return nullptr;
    }
    // From here the object owns the file handle, so a failed scan closes it through the
    // destructor.
    std::unique_ptr<RecordedFile> recorded(new RecordedFile(file));
    if (!recorded->Scan()) {
        return nullptr;
    }
    return recorded;
}

RecordedFile::~RecordedFile()
{
    if (m_file != nullptr) {
        std::fclose(m_file);
    }
}

bool RecordedFile::Scan()
{
    if (std::fseek(m_file, 0, SEEK_END) != 0) {
        return false;
    }
    const int64_t fileSize = ftello(m_file);
    if (fileSize < 0) {
        return false;
    }
    bool firstKey = true;
    int64_t pos = 0;
    uint8_t head[framing::kMaxHeaderSize];
    uint8_t window[4096];
    while (pos < fileSize) {
        if (fseeko(m_file, pos, SEEK_SET) != 0) {
            return false;
        }
        const size_t got = std::fread(head, 1, sizeof head, m_file);
        framing::FrameHeaderInfo info;
        const framing::HeaderParse parse = framing::ParseFrameHeader(head, got, info);
        // A header that parses but claims a payload above the limit is treated like garbage and
        // leads to the search below.
        if (parse == framing::HeaderParse::kOk && info.payloadLength <= FrameAssembler::kMaxPayload) {
            const int64_t end = pos + static_cast<int64_t>(info.headerSize + info.payloadLength);
            if (end > fileSize) {
                break;  // cut short by the end of the recording
            }
            Entry entry{pos, info};
            if (info.kind != framing::kAudioFrame) {
                // Taken before the entry is appended, so the size is the number this entry is
                // about to get: video, audio, video gives m_video {0, 2}.
                m_video.push_back(m_entries.size());
                m_isKey.push_back(info.kind == framing::kKeyFrame);
                if (info.kind == framing::kKeyFrame && firstKey) {
                    m_frameRate = framing::FrameRateOf(info.rateByte);
                    firstKey = false;
                }
            }
            m_entries.push_back(entry);
            pos = end;
            continue;
        }
        if (parse == framing::HeaderParse::kNeedMore) {
            break;  // a header cut short at the end
        }
        // Not a frame here: look for the next 00 00 01.
        int64_t next = -1;
        // Starts one byte further on because the header at pos was just rejected; finding it again
        // would loop forever.
        int64_t scan = pos + 1;
        while (next < 0 && scan < fileSize) {
            if (fseeko(m_file, scan, SEEK_SET) != 0) {
                return false;
            }
            const size_t n = std::fread(window, 1, sizeof window, m_file);
            if (n == 0) {
                break;
            }
            for (size_t i = 0; i + 2 < n; ++i) {
                if (window[i] == 0 && window[i + 1] == 0 && window[i + 2] == 1) {
                    next = scan + static_cast<int64_t>(i);
                    break;
                }
            }
            // Steps back two bytes so that a marker split between two windows is still found: a
            // full window of 4096 advances by 4094. With two bytes or fewer left it advances by
            // all of them, which ends the search.
            scan += n > 2 ? static_cast<int64_t>(n - 2) : static_cast<int64_t>(n);
        }
        if (next < 0) {
            break;
        }
        pos = next;
    }
    // An empty file, or one without a single frame, also succeeds and leaves the index empty.
    return true;
}

size_t RecordedFile::KeyAtOrBefore(size_t v) const
{
    if (v >= m_isKey.size()) {
        return 0;
    }
    // The test decrements i, so the body sees v down to 0 without the unsigned index wrapping.
    // With keys at 0 and 5, v = 7 gives 5 and v = 3 gives 0.
    for (size_t i = v + 1; i-- > 0;) {
        if (m_isKey[i]) {
            return i;
        }
    }
    return 0;
}

bool RecordedFile::Read(size_t e, EncodedFrame& frame)
{
    if (e >= m_entries.size()) {
        return false;
    }
    const Entry& entry = m_entries[e];
    if (fseeko(m_file, entry.offset, SEEK_SET) != 0) {
        return false;
    }
    frame.header = entry.header;
    if (std::fread(frame.headerBytes, 1, entry.header.headerSize, m_file) != entry.header.headerSize) {
        return false;
    }
    // A reused frame must not keep its previous payload, as a frame without payload returns just
    // below.
    frame.packet.reset();
    if (entry.header.payloadLength == 0) {
        return true;
    }
    PacketPtr packet(av_packet_alloc());
    if (!packet || av_new_packet(packet.get(), static_cast<int>(entry.header.payloadLength)) < 0) {
        return false;
    }
    if (std::fread(packet->data, 1, entry.header.payloadLength, m_file) != entry.header.payloadLength) {
        return false;
    }
    frame.packet = std::move(packet);
    return true;
}

}  // namespace playapi
