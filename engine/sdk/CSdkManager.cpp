#include "engine/sdk/CSdkManager.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QThread>

#include <cstring>
#include <mutex>
#include <vector>

#include "core/lang/CInitLanguage.h"
#include "core/log/CLogManager.h"
#include "core/store/CDataManager.h"
#include "core/util/CFileProblems.h"
#include "engine/sdk/CAbandonedCalls.h"

namespace {

// How long the end waits, once the adapters are closed, for the device calls it gave up to leave
// them: a closed adapter lets its calls return at once.
constexpr int kAbandonedCallEndMs = 2000;

std::mutex g_instanceMutex;
std::unique_ptr<CSdkManager> g_instance;
CSdkManager::WarningPresenter g_presenter;

QString ProgramFolder()
{
    if (QCoreApplication::instance() != nullptr) {
        return QCoreApplication::applicationDirPath();
    }
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section('/', 0, -2);
}

QString TranslateKey(const char* key)
{
    CInitLanguage* language = CInitLanguage::Instance();
    return language != nullptr ? language->Translate(QString::fromUtf8(key)) : QString::fromUtf8(key);
}

void ShowWarning(const QString& title, const QString& text)
{
    if (g_presenter) {
        g_presenter(title, text);
        return;
    }
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (app != nullptr && QThread::currentThread() == app->thread()) {
        QMessageBox::warning(nullptr, title, text, QMessageBox::Ok);
    } else {
        ORVANE_LOG(LOG_SEVERE, "%s: %s", title.toUtf8().constData(), text.toUtf8().constData());
    }
}

}  // namespace

CSdkManager* CSdkManager::Instance()
{
    std::lock_guard lock(g_instanceMutex);
    if (!g_instance) {
        g_instance = std::make_unique<CSdkManager>();
    }
    return g_instance.get();
}

void CSdkManager::Release()
{
    std::unique_ptr<CSdkManager> doomed;
    {
        std::lock_guard lock(g_instanceMutex);
        doomed = std::move(g_instance);
    }
}

CSdkManager* CSdkManager::Adopt(std::unique_ptr<CSdkManager> registry)
{
    std::unique_ptr<CSdkManager> doomed;
    std::lock_guard lock(g_instanceMutex);
    doomed = std::move(g_instance);
    g_instance = std::move(registry);
    return g_instance.get();
}

void CSdkManager::SetWarningPresenter(WarningPresenter presenter)
{
    g_presenter = std::move(presenter);
}

CSdkManager::CSdkManager(const QString& appDir)
{
    m_appDir = QDir(appDir.isEmpty() ? ProgramFolder() : appDir).absolutePath();
    m_sdkFolder = m_appDir + "/SDK";
    m_playIndex.fill(-1);
    m_netCursor = m_netSdks.end();
    m_playCursor = m_playSdks.end();
    const QString listFile = m_sdkFolder + "/" + "SDKInfo.xml";
    if (LoadConfig(listFile, m_sdkFolder) != 0) {
        // Without the list no adapter loads and every device stays offline: said, not just seen.
        FILE_CHECK check = CheckXmlFile(listFile, {QStringLiteral("NetSDK"), QStringLiteral("PlaySDK")});
        if (check.state == FILE_STATE::Sound)
            check = {FILE_STATE::Damaged, QStringLiteral("not in its format")};
        if (check.IsProblem()) {
            CFileProblems::Instance().Report(
                {FILE_KIND::AdapterList, QDir::cleanPath(listFile), check, FILE_OUTCOME::NoAdapters, QString()});
        } else {
            ORVANE_LOG(LOG_WARNING, "no device adapter list at %s", listFile.toUtf8().constData());
        }
    }
    if (!AllAccepted()) {
        ShowWarning(TranslateKey("System.Prompt"), TranslateKey("System.An error is accured on loading SDK!"));
    }
    for (const auto& [fac, info] : m_netInfos) {
        DEVFAC_INFO description{};
        description.valid = 1;
        description.factory = fac;
        std::memcpy(description.description, info.info, sizeof description.description);
        description.description[sizeof description.description - 1] = '\0';
        CDataManager::Instance()->SetDevFacInfo(fac, description);
    }
}

CSdkManager::~CSdkManager()
{
    for (auto& [fac, sdk] : m_netSdks) {
        sdk->UnInitSDK();
    }
    // A call the engine gave up on a device that did not answer is still inside its adapter:
    // closed, the adapter lets it return and deletes its object only once it has left, and the
    // call's thread ends. One that stays inside keeps every adapter loaded (which of them holds it
    // is unknown): the library and its binding must not go under it; the process's end takes them.
    if (!CAbandonedCalls::JoinAll(kAbandonedCallEndMs)) {
        ORVANE_LOG(LOG_WARNING, "a device call given up at the end is still inside its adapter; the adapters stay loaded");
        static auto& kept = *new std::vector<std::unique_ptr<CNetSdk>>;  // never freed, on purpose
        for (auto& [fac, sdk] : m_netSdks) {
            kept.push_back(std::move(sdk));
        }
    }
    for (auto& [fac, sdk] : m_netSdks) {
        if (sdk) {
            sdk->Unload();
        }
    }
    m_netSdks.clear();
    for (auto& [index, sdk] : m_playSdks) {
        sdk->Unload();
    }
    m_playSdks.clear();
}

void CSdkManager::LoadAll()
{
    // Libraries find their own dependencies through their RUNPATH ($ORIGIN), so the process's
    // working folder is never changed while other threads may be using it.
    for (const auto& [fac, info] : m_netInfos) {
        m_playIndex[static_cast<size_t>(fac)] = info.decode;
        if (m_netSdks.count(fac) != 0) {
            continue;
        }
        const QString path = m_sdkFolder + "/" + QString::fromUtf8(info.path);
        auto library = std::make_unique<CDynamicLibrary>();
        if (!library->Open(path.toUtf8().toStdString())) {
            ORVANE_LOG(LOG_WARNING, "cannot load %s: %s", path.toUtf8().constData(), library->LastError().c_str());
            continue;
        }
        auto sdk = std::make_unique<CNetSdk>(fac, std::move(library));
        if (!sdk->InitSucceeded()) {
            // A library that did not start is not used: its factory stays without an adapter.
            ORVANE_LOG(LOG_WARNING, "%s failed to start (factory %d); unloaded", path.toUtf8().constData(), fac);
            sdk->UnInitSDK();
            sdk->Unload();
            continue;
        }
        m_netSdks.emplace(fac, std::move(sdk));
    }
    for (const auto& [index, info] : m_playInfos) {
        if (m_playSdks.count(index) != 0) {
            continue;
        }
        const QString path = m_sdkFolder + "/" + QString::fromUtf8(info.path);
        auto library = std::make_unique<CDynamicLibrary>();
        if (!library->Open(path.toUtf8().toStdString())) {
            ORVANE_LOG(LOG_WARNING, "cannot load %s: %s", path.toUtf8().constData(), library->LastError().c_str());
            continue;
        }
        m_playSdks.emplace(index, std::make_unique<CPlaySdk>(index, std::move(library)));
    }
    m_netCursor = m_netSdks.end();
    m_playCursor = m_playSdks.end();
}

CNetSdk* CSdkManager::GetNetSdk(int fac) const
{
    auto found = m_netSdks.find(fac);
    return found == m_netSdks.end() ? nullptr : found->second.get();
}

CPlaySdk* CSdkManager::GetPlaySdk(int index) const
{
    auto found = m_playSdks.find(index);
    return found == m_playSdks.end() ? nullptr : found->second.get();
}

int CSdkManager::GetPlaySdkIndex(int fac) const
{
    if (fac < 0 || fac >= SDK_FACTORY_COUNT) {
        return -1;
    }
    return m_playIndex[static_cast<size_t>(fac)];
}

CNetSdk* CSdkManager::FirstNetSdk()
{
    m_netCursor = m_netSdks.begin();
    return m_netCursor == m_netSdks.end() ? nullptr : m_netCursor->second.get();
}

CNetSdk* CSdkManager::NextNetSdk()
{
    if (m_netCursor == m_netSdks.end() || ++m_netCursor == m_netSdks.end()) {
        m_netCursor = m_netSdks.end();
        return nullptr;
    }
    return m_netCursor->second.get();
}

CPlaySdk* CSdkManager::FirstPlaySdk()
{
    m_playCursor = m_playSdks.begin();
    return m_playCursor == m_playSdks.end() ? nullptr : m_playCursor->second.get();
}

CPlaySdk* CSdkManager::NextPlaySdk()
{
    if (m_playCursor == m_playSdks.end() || ++m_playCursor == m_playSdks.end()) {
        m_playCursor = m_playSdks.end();
        return nullptr;
    }
    return m_playCursor->second.get();
}
