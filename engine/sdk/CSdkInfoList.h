// Reads SDKInfo.xml: the adapter and play library entries that pass its rules.
#pragma once

#include <QString>

#include <map>

#include "engine/sdk/SdkInfo.h"

class CSdkInfoList {
public:
    // Result of LoadConfig when the file lacks the NetSDK or the PlaySDK section.
    static constexpr int kMissingSection = -201;
    static constexpr int kUnreadable = -1;

    CSdkInfoList() = default;
    virtual ~CSdkInfoList() = default;

    // Reads the list; sdkFolder is where relative paths point (the folder of the file).
    // 0, kUnreadable or kMissingSection. Rejected entries clear AllAccepted().
    int LoadConfig(const QString& listFile, const QString& sdkFolder);

    const std::map<int, SDK_INFO>& NetSdkInfos() const { return m_netInfos; }
    const std::map<int, PLAY_SDK_INFO>& PlaySdkInfos() const { return m_playInfos; }
    bool AllAccepted() const { return m_allAccepted; }
    const QString& ListFile() const { return m_listFile; }

protected:
    std::map<int, SDK_INFO> m_netInfos;
    std::map<int, PLAY_SDK_INFO> m_playInfos;
    QString m_listFile;
    bool m_allAccepted = true;
};
