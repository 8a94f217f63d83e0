#pragma once

#include "shell/widgets/CListManageBase.h"

#include <cstdint>
#include <memory>

class CAlarmLinkConfig;
class CAlarmLinkSource;
class CMyListItem;

// The alarm sources of the alarm-linkage section: one row per video channel or alarm input that
// carries linkage policies, in key order. The list works on a copy of the shared configuration
// and publishes it (shared configuration and alarmlink.xml, under the store's alarm-link lock)
// when a source is added, removed or saved by the editor.
//
// Publishing writes the file first; when the write fails, the shared configuration keeps what
// it held, the operator is told, and the call reports false. A row's user value points to its
// source in the working copy; a refresh replaces the working copy, so holders of a row find the
// source again by its key (FindSource) rather than keeping the pointer.
//
// GUI thread only.
class CAlarmSourceList : public CListManageBase {
    Q_OBJECT
public:
    explicit CAlarmSourceList(QWidget* parent = nullptr);
    ~CAlarmSourceList() override;

    // The source a row stands for (null for a row without one).
    static CAlarmLinkSource* SourceOf(const CMyListItem* row);
    CAlarmLinkSource* FindSource(uint32_t devId, int channel, int channelType) const;
    // The text of a row: device name, kind of channel and channel number.
    static QString RowText(uint32_t devId, int channel, int channelType);
    // Publishes the working copy; false (and the operator told) when alarmlink.xml could not be
    // written, in which case the shared configuration is left as it was.
    bool Publish();
    CAlarmLinkConfig* WorkingConfig() const { return m_workingConfig.get(); }

    void RemoveAt(int row) override;

signals:
    void sig_ShowCurrentAlarmLinkInfo(int nOperate, CMyListItem* pList);
    void sig_ShowAlarmPage(bool show);

public slots:
    void slot_currentitemChanged(CMyListItem* pItem);
    void slot_setAlarmSource(QString szSourceName);
    void slot_removeItem(CMyListItem* item);
    void slot_saveAlarmSource();
    void slot_refreshAllAlarmList();
    void newItem() override;

private:
    void FillList();

    std::unique_ptr<CAlarmLinkConfig> m_workingConfig;
    // The source an accepted add dialog chose, until its row holds it.
    uint32_t m_newDevId = 0;
    int m_newChannel = 0;
    int m_newChannelType = 0;
};
