#pragma once

#include <QByteArray>

#include <cstddef>
#include <cstdint>

// Kinds of device (DevType).
enum DEVICE_TYPE : int32_t {
    DEVICE_TYPE_DVR = 1,
    DEVICE_TYPE_IPC = 2,
    DEVICE_TYPE_DECODER = 3,
    DEVICE_TYPE_HVR = 4,
};

// How a device is reached (bIp). With DEVICE_LOGIN_DDNS the serial is in MAC.
enum DEVICE_LOGIN_TYPE : int32_t {
    DEVICE_LOGIN_IP = 0,
    DEVICE_LOGIN_DOMAIN = 1,
    DEVICE_LOGIN_DDNS = 2,
};

// The store's login state of a device; 0 also answers for a device without a state.
enum DEVICE_LOGIN_STATE : int32_t {
    DEVICE_STATE_LOGGED_OUT = 0,
    DEVICE_STATE_LOGGED_IN = 2,
    DEVICE_STATE_CONNECTION_LOST = 3,
};

// One device of the operator, copied whole between threads. Texts are zero-terminated
// UTF-8 in fixed arrays; PassWord is plain in memory only (data.xml holds it enciphered).
struct DEVICE_INFO {
    int32_t ID;
    char DevName[64];
    char Adress[256];
    char UserName[64];
    char PassWord[64];
    char MAC[40];
    int32_t TotalChannel;
    int32_t AlarmChannel;
    int32_t AlarmOutChannel;
    int32_t DigitChannel;
    int32_t LoginHandle;
    int32_t Port;
    int32_t OrgID;
    void* TreeItem; // the live view's tree item; the only field that widens on 64-bit
    int32_t DevType;
    int32_t DevFac;
    int32_t bIp;
    uint8_t svacCapable;
    uint8_t capabilityByte;
};

static_assert(offsetof(DEVICE_INFO, DevName) == 4);
static_assert(offsetof(DEVICE_INFO, Adress) == 68);
static_assert(offsetof(DEVICE_INFO, UserName) == 324);
static_assert(offsetof(DEVICE_INFO, PassWord) == 388);
static_assert(offsetof(DEVICE_INFO, MAC) == 452);
static_assert(offsetof(DEVICE_INFO, TotalChannel) == 492);
static_assert(offsetof(DEVICE_INFO, OrgID) == 516);
static_assert(offsetof(DEVICE_INFO, TreeItem) == 520);
// From here on the fields sit 4 bytes later (8 with the pointer's alignment) than in a
// 32-bit build, because TreeItem is a pointer.
static_assert(offsetof(DEVICE_INFO, DevType) == 520 + sizeof(void*));
static_assert(sizeof(DEVICE_INFO) == 520 + sizeof(void*) + 16);

// The channel status that the real-play module keeps per device channel.
struct CHANNEL_STATUS {
    int32_t open;    // 1 while a live stream of the channel is open
    int32_t stream;  // the stream type that is open
    int32_t openers; // bit n-1 set for each window source n that has it open
};
static_assert(sizeof(CHANNEL_STATUS) == 12);

// The key of one device channel: "<device id>:<0-based channel>", decimal, no leading zeros.
inline QByteArray MakeChannelKey(int deviceId, int channel)
{
    return QByteArray::number(deviceId) + ':' + QByteArray::number(channel);
}

// True when the text before the key's colon is the device id in decimal, so device 1 never
// matches the channels of devices 10 or 100.
inline bool ChannelKeyBelongsTo(const QByteArray& key, int deviceId)
{
    const qsizetype colon = key.indexOf(':');
    return colon > 0 && key.left(colon) == QByteArray::number(deviceId);
}
