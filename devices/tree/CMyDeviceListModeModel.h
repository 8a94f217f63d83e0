#pragma once

#include "devices/tree/CDeviceTreeModelBase.h"

// A device tree whose content a page chooses with a ListMode: encoders and their video channels
// and alarm inputs, or decoders. Each page creates its own and owns it. At build time a mode
// shows one group: encoders when it has bit 1 or 4, otherwise decoders when it has bit 2 (so
// mode 15 starts with encoders only); the group exists from the build on, even when empty.
// Devices added later join the group of their kind when the mode covers that kind.
//
// It follows CDeviceEvents (add, delete, update, channel names, login) by itself.
// Threads: GUI thread only.
class CMyDeviceListModeModel : public CDeviceTreeModelBase {
    Q_OBJECT
public:
    CMyDeviceListModeModel(ListMode mode, QObject* parent);
    ~CMyDeviceListModeModel() override;

    ListMode Mode() const { return m_mode; }

public slots:
    void slot_changeListMode(ListMode mode);
    void slot_UpDateDevice(long lDevID);
    void slot_AddDevice(long lDevID);
    void slot_DelDevice(long lDevID, int nDevType);
    void slot_RefreshChannelName(long lDevID);

private:
    void Build();
    bool Covers(int devType) const;
    void AddDeviceRows(QStandardItem* group, const DEVICE_INFO& device);
    // Video channels (bit 4) and alarm inputs (bit 8) below a device row.
    void AppendChannels(QStandardItem* item, const DEVICE_INFO& device);
    int ExpectedChildren(const DEVICE_INFO& device) const;

    ListMode m_mode;
};
