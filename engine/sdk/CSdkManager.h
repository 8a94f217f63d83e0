// The process-wide registry of adapter and play libraries listed in SDKInfo.xml.
//
// Built on the GUI thread at start-up (Instance, then LoadAll) and released at shutdown.
// GetNetSdk, GetPlaySdk and GetPlaySdkIndex only read maps that LoadAll filled before any engine
// thread runs, so they take no lock. The iteration cursors are shared: adapter iteration
// belongs to the device search and to the login module's creation and destruction, which never
// overlap.
#pragma once

#include <QString>

#include <array>
#include <functional>
#include <map>
#include <memory>

#include "engine/sdk/CNetSdk.h"
#include "engine/sdk/CPlaySdk.h"
#include "engine/sdk/CSdkInfoList.h"

class CSdkManager : public CSdkInfoList {
public:
    static CSdkManager* Instance();
    static void Release();
    // Makes `registry` the process's registry (a test's, read from a run tree of its choice);
    // a registry already in place is released first. Only while no engine thread runs.
    static CSdkManager* Adopt(std::unique_ptr<CSdkManager> registry);

    // Reads <appDir>/SDK/SDKInfo.xml. An empty appDir means the program's folder.
    explicit CSdkManager(const QString& appDir = QString());
    ~CSdkManager() override;

    // Loads every listed adapter (and starts it with its factory number), then every listed
    // play library. A second call loads nothing new but writes playIndex again.
    void LoadAll();

    CNetSdk* GetNetSdk(int fac) const;
    CPlaySdk* GetPlaySdk(int index) const;
    // The play library for an adapter's streams; -1 = the one with the adapter's own number.
    int GetPlaySdkIndex(int fac) const;

    CNetSdk* FirstNetSdk();
    CNetSdk* NextNetSdk();
    CPlaySdk* FirstPlaySdk();
    CPlaySdk* NextPlaySdk();

    const QString& SdkFolder() const { return m_sdkFolder; }
    const QString& AppDir() const { return m_appDir; }

    // Shows the warning about rejected entries; a message box by default. Tests and headless
    // runs replace it; null restores the default.
    using WarningPresenter = std::function<void(const QString& title, const QString& text)>;
    static void SetWarningPresenter(WarningPresenter presenter);

private:
    std::map<int, std::unique_ptr<CNetSdk>> m_netSdks;
    std::map<int, std::unique_ptr<CNetSdk>>::iterator m_netCursor;
    std::map<int, std::unique_ptr<CPlaySdk>> m_playSdks;
    std::map<int, std::unique_ptr<CPlaySdk>>::iterator m_playCursor;
    QString m_sdkFolder;
    QString m_appDir;
    std::array<int, SDK_FACTORY_COUNT> m_playIndex;
};
