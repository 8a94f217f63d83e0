// Fuzz body over the RTP frame reassembly: the input is cut into packets (a 16-bit length in
// front of each), which go through one stream's reassembly in order; the whole input is also
// read as a parameter-set stream. Built as a libFuzzer target under clang, and run over
// generated inputs by rtp_reassembly_replay in every build.
#include <cstddef>
#include <cstdint>

#include "adapters/yuttosdk/CPacketManagerImp.h"
#include "adapters/yuttosdk/CRtpStreamHolder.h"
#include "adapters/yuttosdk/ParseVideoSize.h"
#include "adapters/yuttosdk/RTPTransListener.h"

namespace {

// Touches every delivered byte so a read past a block shows up under the sanitizers.
class CheckingListener : public RTPTransListener {
public:
    void OnFrame(int, uint8_t* buffer, int length) override
    {
        for (int i = 0; i < length; ++i)
            checksum += buffer[i];
    }
    uint32_t checksum = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CPacketManagerImp pool;  // one pool, as in the adapter; blocks must all come back
    CheckingListener listener;
    {
        CRtpStreamHolder holder(&listener, pool);
        size_t at = 0;
        while (at + 2 <= size) {
            const size_t length = static_cast<size_t>(data[at]) << 8 | data[at + 1];
            at += 2;
            const size_t take = length < size - at ? length : size - at;
            holder.InputPacket(4, data + at, static_cast<int>(take));
            at += take;
        }
    }
    int width = 0, height = 0, clock = 0;
    ParseVideoSize(static_cast<int>(size), data, &width, &height, &clock);
    // Every block went back to the pool when the stream ended.
    for (int level = 0; level < pool.LevelCount(); ++level) {
        if (pool.FreeBlockCount(level) != 1)
            __builtin_trap();
    }
    return 0;
}
