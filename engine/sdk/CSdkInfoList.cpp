#include "engine/sdk/CSdkInfoList.h"

#include <QByteArray>
#include <QFileInfo>

#include <tinyxml2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Copies an attribute text into a fixed field. False when it does not fit: a cut path would
// name another file, so such an entry is rejected rather than shortened.
bool CopyField(char* field, size_t size, const char* text)
{
    std::memset(field, 0, size);
    if (text == nullptr) {
        return true;
    }
    const size_t length = std::strlen(text);
    if (length >= size) {
        return false;
    }
    std::memcpy(field, text, length);
    return true;
}

bool FileExists(const QString& sdkFolder, const char* relative)
{
    return QFileInfo(sdkFolder + "/" + QString::fromUtf8(relative)).isFile();
}

// Every Filepath child names a file that must exist. Checked only when the library itself is
// there; a missing library is accepted and fails to load later.
bool RequiredFilesPresent(const tinyxml2::XMLElement* entry, const QString& sdkFolder, const char* path)
{
    if (path == nullptr || !FileExists(sdkFolder, path)) {
        return true;
    }
    for (auto* file = entry->FirstChildElement("Filepath"); file != nullptr;
         file = file->NextSiblingElement("Filepath")) {
        const char* required = file->Attribute("path");
        if (required == nullptr || !FileExists(sdkFolder, required)) {
            return false;
        }
    }
    return true;
}

// Joined with the SDK folder, paths must still fit the loader's 255-character limit.
bool FitsJoined(const QString& sdkFolder, const char* relative)
{
    return (sdkFolder + "/" + QString::fromUtf8(relative ? relative : "")).size() <= 255;
}

}  // namespace

int CSdkInfoList::LoadConfig(const QString& listFile, const QString& sdkFolder)
{
    m_listFile = listFile;
    m_netInfos.clear();
    m_playInfos.clear();
    m_allAccepted = true;

    tinyxml2::XMLDocument document;
    const QByteArray path = listFile.toUtf8();
    if (document.LoadFile(path.constData()) != tinyxml2::XML_SUCCESS) {
        return kUnreadable;
    }
    const tinyxml2::XMLElement* net = document.FirstChildElement("NetSDK");
    const tinyxml2::XMLElement* play = document.FirstChildElement("PlaySDK");
    if (net == nullptr || play == nullptr) {
        return kMissingSection;
    }

    auto examine = [&](const tinyxml2::XMLElement* section, const char* entryName, auto&& accept) {
        const tinyxml2::XMLElement* total = section->FirstChildElement("Total");
        if (total == nullptr || total->Attribute("Number") == nullptr) {
            return;
        }
        const int cap = std::atoi(total->Attribute("Number"));
        int examined = 0;
        for (auto* entry = total->FirstChildElement(entryName); entry != nullptr && examined < cap;
             entry = entry->NextSiblingElement(entryName), ++examined) {
            if (!accept(entry)) {
                m_allAccepted = false;
            }
        }
    };

    examine(net, "NetSDKName", [&](const tinyxml2::XMLElement* entry) {
        const char* libPath = entry->Attribute("path");
        const char* fac = entry->Attribute("fac");
        const char* dir = entry->Attribute("Dirpath");
        const char* info = entry->Attribute("Info");
        const char* decode = entry->Attribute("decode");
        // Without a library or a factory number the entry cannot stand for any adapter.
        if (decode == nullptr || libPath == nullptr || fac == nullptr) {
            return false;
        }
        SDK_INFO sdk{};
        sdk.fac = std::atoi(fac);
        sdk.decode = std::atoi(decode);
        // playIndex has a place for factories 0-9 only; writing any other would reach past it.
        if (sdk.fac < 0 || sdk.fac >= SDK_FACTORY_COUNT || sdk.decode < -1) {
            return false;
        }
        if (!CopyField(sdk.path, sizeof sdk.path, libPath) || !CopyField(sdk.dir, sizeof sdk.dir, dir)
            || !CopyField(sdk.info, sizeof sdk.info, info) || !FitsJoined(sdkFolder, libPath)
            || !FitsJoined(sdkFolder, dir)) {
            return false;
        }
        if (!RequiredFilesPresent(entry, sdkFolder, libPath)) {
            return false;
        }
        m_netInfos[sdk.fac] = sdk;  // a later entry of the same factory replaces the earlier
        return true;
    });

    examine(play, "PlaySDKName", [&](const tinyxml2::XMLElement* entry) {
        const char* libPath = entry->Attribute("path");
        const char* fac = entry->Attribute("fac");
        const char* dir = entry->Attribute("Dirpath");
        if (dir == nullptr || libPath == nullptr || fac == nullptr) {
            return false;
        }
        PLAY_SDK_INFO sdk{};
        sdk.fac = std::atoi(fac);
        if (sdk.fac < 0) {
            return false;
        }
        if (!CopyField(sdk.path, sizeof sdk.path, libPath) || !CopyField(sdk.dir, sizeof sdk.dir, dir)
            || !FitsJoined(sdkFolder, libPath) || !FitsJoined(sdkFolder, dir)) {
            return false;
        }
        if (!RequiredFilesPresent(entry, sdkFolder, libPath)) {
            return false;
        }
        m_playInfos[sdk.fac] = sdk;
        return true;
    });
    return 0;
}
