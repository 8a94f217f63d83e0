#pragma once

#include "devices/tree/CDeviceTreeModelBase.h"

// Every device of the installation with a tick box, in an encoder group and a decoder group,
// for assigning devices to an operator account. Device rows carry their address and their own
// item in the node (szDevAddress, pItem) because accounts name devices by address.
//
// Device rows are found by id for the device announcements (an address may have changed since
// the row was made; the row keeps the address it was made with). Group rows carry no tick.
//
// Threads: GUI thread only. sig_UpdateDevice may come from the reply pump; CDeviceEvents lives
// in the GUI thread, so it arrives here queued.
class CUserDeviceModel : public CDeviceTreeModelBase {
    Q_OBJECT
public:
    // The process-wide model, built from the data store's devices on the first call, and
    // connected to CDeviceEvents so it follows every device change.
    static CUserDeviceModel* Instance();
    static void Release();

    // The device row whose node address equals the text exactly, or null. Type 0 searches the
    // encoders and then the decoders, 3 only the decoders, any other type only the encoders.
    QStandardItem* FindDevice(const char* address, int type) const;
    // A walk over one group (0 encoders, non-zero decoders) sharing one position.
    QStandardItem* FirstDevice(int decoders);
    QStandardItem* NextDevice(int decoders);
    // Clears the tick of every device row; group rows keep theirs.
    void UncheckAll();

public slots:
    void slot_UpDateDevice(long lDevID);
    void slot_AddDevice(long lDevID);
    void slot_DelDevice(long lDevID, int nDevType);

private:
    explicit CUserDeviceModel(QObject* parent = nullptr);
    ~CUserDeviceModel() override;

    void AddDeviceRow(const DEVICE_INFO& device, bool draggable);
    QStandardItem* FindById(long lDevID) const;
    QStandardItem* Group(int decoders) const { return decoders ? m_decoderGroup : m_encoderGroup; }

    int m_walk = 0;
};
