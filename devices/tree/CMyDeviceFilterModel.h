#pragma once

#include <QSortFilterProxyModel>

// A process-wide filter over CMyDeviceListModel by kind letter: flag 1 encoder group and
// devices ("E"), 2 decoder group and devices ("D"), 4 channels ("C"). A proxy shows children of
// accepted rows only, so 1 | 2 gives groups and devices and adding 4 brings the channels.
// Threads: GUI thread only.
class CMyDeviceFilterModel : public QSortFilterProxyModel {
    Q_OBJECT
public:
    static CMyDeviceFilterModel* Instance();
    static void Release();
    ~CMyDeviceFilterModel() override;

    void SetKindFilter(int flags);

private:
    CMyDeviceFilterModel();
};
