/*
 * Hands out adapters from one process-wide source: an installed one, or else the registry's
 * adapters wrapped as IDeviceSdk views. The choice is made on each call, so Install takes effect
 * at the next Get or All.
 */
#include "engine/login/CDeviceSdks.h"

#include "engine/login/CNetSdkDeviceSdk.h"
#include "engine/sdk/CSdkManager.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>

namespace {

// The adapters the SDK registry loaded. A view is made once per CNetSdk; the registry keeps its
// adapters from LoadAll until shutdown, after which no engine thread asks any more.
class CRegistrySource final : public CDeviceSdks::Source {
public:
    IDeviceSdk* Get(int factory) override { return ViewOf(CSdkManager::Instance()->GetNetSdk(factory)); }

    std::vector<IDeviceSdk*> All() override
    {
        std::vector<IDeviceSdk*> all;
        CSdkManager* registry = CSdkManager::Instance();
        for (CNetSdk* sdk = registry->FirstNetSdk(); sdk; sdk = registry->NextNetSdk())
            all.push_back(ViewOf(sdk));
        return all;
    }

private:
    // Returns the same view for the same CNetSdk each time. Views are not erased, so a pointer
    // handed out stays valid as long as this source does.
    IDeviceSdk* ViewOf(CNetSdk* sdk)
    {
        if (!sdk)
            return nullptr;
        std::lock_guard lock(m_mutex);
        auto& view = m_views[sdk];
        if (!view)
            view = std::make_unique<CNetSdkDeviceSdk>(sdk);
        return view.get();
    }

    std::mutex m_mutex;
    std::map<CNetSdk*, std::unique_ptr<CNetSdkDeviceSdk>> m_views;
};

CDeviceSdks::Source& RegistrySource()
{
    static CRegistrySource source;
    return source;
}

// The release store pairs with the acquire load in Current, so a thread that sees the pointer also
// sees the finished source.
std::atomic<CDeviceSdks::Source*> g_source{nullptr};

CDeviceSdks::Source& Current()
{
    CDeviceSdks::Source* s = g_source.load(std::memory_order_acquire);
    return s ? *s : RegistrySource();
}

}  // namespace

IDeviceSdk* CDeviceSdks::Get(int factory) { return Current().Get(factory); }

std::vector<IDeviceSdk*> CDeviceSdks::All() { return Current().All(); }

void CDeviceSdks::Install(Source* source) { g_source.store(source, std::memory_order_release); }
