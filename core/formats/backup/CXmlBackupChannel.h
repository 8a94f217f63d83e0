#pragma once

#include <cstdint>

#include "core/formats/xml/XmlAttributes.h"

// One channel that takes part in the backup plan. The storage-plan page writes channeltype 2 for
// a video channel and 3 for an alarm input.
class CXmlBackupChannel
{
public:
    CXmlBackupChannel(int32_t devId, int32_t channelNo, const char* name, int32_t channelType)
        : m_channelType(channelType), m_devId(devId), m_channelNo(channelNo), m_name{}
    {
        XmlCopyText(m_name, name); // cut to 35 bytes between two characters
    }
    virtual ~CXmlBackupChannel() = default;

    int32_t GetChannelType() const { return m_channelType; }
    int32_t GetDevId() const { return m_devId; }
    int32_t GetChannelNo() const { return m_channelNo; }
    const char* GetName() const { return m_name; }

private:
    int32_t m_channelType;
    int32_t m_devId;
    int32_t m_channelNo;
    char m_name[36];
};
