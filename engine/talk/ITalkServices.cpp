/*
 * Routes the calls of a talk session to two targets: session calls go to the adapter registered
 * for the factory, and audio calls go to the decode-channel pool under a play-library index. The
 * forwarding class keeps no state, so one static instance is enough. Current picks between that
 * instance and an installed replacement through one atomic pointer.
 */
#include "engine/talk/ITalkServices.h"

#include "engine/decode/CDecodeChannelManage.h"
#include "engine/decode/CPlaySdks.h"
#include "engine/sdk/CSdkManager.h"

#include <atomic>

namespace {

// The engine's own: the device's adapter from the SDK registry; the play library named for the
// device's factory through the decode-channel pool.
class CTalkServices final : public ITalkServices {
public:
    bool HasAdapter(int factory) override { return Adapter(factory) != nullptr; }
    int StartTalk(int factory, int loginHandle, const void* format, TalkDataCallback fn, void* user) override
    {
        // Looked up on each call and not kept. Without an adapter the result is 0; HasAdapter
        // tells that case apart beforehand.
        CNetSdk* sdk = Adapter(factory);
        return sdk ? sdk->StartTalk(loginHandle, format, fn, user) : 0;
    }
    int SendTalkData(int factory, int talkHandle, const char* data, int length) override
    {
        CNetSdk* sdk = Adapter(factory);
        return sdk ? sdk->SendTalkData(talkHandle, data, length) : 0;
    }
    bool StopTalk(int factory, int talkHandle) override
    {
        CNetSdk* sdk = Adapter(factory);
        return sdk && sdk->StopTalk(talkHandle, 0);
    }

    bool OpenAudioRecord(int factory, CaptureCallback fn, int bits, int rate, int blockBytes, void* user) override
    {
        return Pool()->OpenAudioRecord(fn, bits, rate, blockBytes, 0, user, PlayIndex(factory));
    }
    bool CloseAudioRecord(int factory) override { return Pool()->CloseAudioRecord(PlayIndex(factory)); }
    bool OpenAudioPort(int factory, int port) override { return Pool()->OpenAudioPort(port, PlayIndex(factory)); }
    bool CloseAudioPort(int factory, int port) override { return Pool()->CloseAudioPort(port, PlayIndex(factory)); }
    bool InputAudio(int factory, int port, const char* data, int length) override
    {
        return Pool()->InputAudio(port, PlayIndex(factory), data, length);
    }

private:
    static CNetSdk* Adapter(int factory) { return CSdkManager::Instance()->GetNetSdk(factory); }
    static CDecodeChannelManage* Pool() { return CDecodeChannelManage::Instance(); }
    // The play library named for the factory; an unnamed one is the library of the same number.
    static int PlayIndex(int factory)
    {
        // A negative index means no library is named. Factory 7 with index 2 uses library 2;
        // factory 7 with index -1 uses library 7.
        const int index = CPlaySdks::IndexFor(factory);
        return index < 0 ? factory : index;
    }
};

CTalkServices g_engineServices;
std::atomic<ITalkServices*> g_installed{nullptr};

}  // namespace

ITalkServices& ITalkServices::Current()
{
    // The acquire load pairs with the release store in Install: a thread that sees the new pointer
    // also sees the object behind it fully built. The caller gets a plain reference, so an
    // installed object must outlive its use.
    ITalkServices* installed = g_installed.load(std::memory_order_acquire);
    return installed ? *installed : g_engineServices;
}

void ITalkServices::Install(ITalkServices* services) { g_installed.store(services, std::memory_order_release); }
