/*
 * Routes play-library lookups to whichever source is current: one set through Install, or by
 * default a wrapper around the SDK registry. The static calls go through Current(), which reads
 * the shared atomic pointer on every call, so an installed source takes effect from the next
 * lookup.
 */
#include "engine/decode/CPlaySdks.h"

#include "engine/sdk/CSdkManager.h"

#include <atomic>
#include <mutex>

namespace {

class CRegistrySource final : public CPlaySdks::Source {
public:
    CPlaySdk* Get(int index) override { return CSdkManager::Instance()->GetPlaySdk(index); }
    int IndexFor(int factory) override { return CSdkManager::Instance()->GetPlaySdkIndex(factory); }
    std::vector<CPlaySdk*> All() override
    {
        // The registry's iteration cursor is shared; walks of the play libraries are rare
        // (silencing every channel), so one walk at a time is enough.
        static std::mutex walk;
        std::lock_guard lock(walk);
        std::vector<CPlaySdk*> all;
        CSdkManager* registry = CSdkManager::Instance();
        // FirstPlaySdk restarts the cursor, so the lock has to cover the loop from here to the
        // final null; an interleaved walk could skip or repeat libraries.
        for (CPlaySdk* sdk = registry->FirstPlaySdk(); sdk != nullptr; sdk = registry->NextPlaySdk())
            all.push_back(sdk);
        return all;
    }
};

CPlaySdks::Source& RegistrySource()
{
    static CRegistrySource source;
    return source;
}

std::atomic<CPlaySdks::Source*> g_source{nullptr};

CPlaySdks::Source& Current()
{
    // Acquire pairs with the release store in Install: a thread that sees the new pointer also
    // sees the source it points at fully built.
    CPlaySdks::Source* s = g_source.load(std::memory_order_acquire);
    return s != nullptr ? *s : RegistrySource();
}

}  // namespace

CPlaySdk* CPlaySdks::Get(int index) { return Current().Get(index); }

int CPlaySdks::IndexFor(int factory) { return Current().IndexFor(factory); }

std::vector<CPlaySdk*> CPlaySdks::All() { return Current().All(); }

void CPlaySdks::Install(Source* source) { g_source.store(source, std::memory_order_release); }
