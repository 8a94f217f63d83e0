#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/formats/users/UserDeviceInfo.h"
#include "core/formats/xml/CXmlFile.h"

// One operator's account, file userinfo.xml in that operator's folder. The operator-management
// pages set and read the fields directly; texts are zero-terminated UTF-8 (use XmlCopyText to fill
// them: it cuts an over-long text between two characters).
//
// The password is kept and written as the enciphered hexadecimal text it was given; this class
// never deciphers it. Beside it, attribute PasswordCheck holds a check of the password that does
// not depend on the installation's password key (CPasswordCheck); it is written only when there is
// one, and a file without it reads as an account without a check. No lock: used from the GUI
// thread.
class CUserInfoXml
{
public:
    enum Result {
        USERINFO_OK = 0,
        USERINFO_BAD_ARG = -101,
        USERINFO_IO_ERROR = -102,
        USERINFO_NO_ROOT = -201,
        USERINFO_NO_NUMBER = -401,
        USERINFO_NO_TEXT = -402,
    };

    CUserInfoXml();

    // -101 null path; -102 not opened or not parsed (object unchanged); otherwise the device list
    // is emptied and the file read: 0, -201 no `Userinfo` root, -402 a text attribute missing
    // (nothing changed by the account's texts), -401 a numeric attribute missing (numbers read
    // before it stay stored).
    int LoadFile(const char* path);
    // Whole-file atomic rewrite: -101 null path, -102 not written, 0.
    int SaveFile(const char* path);

    // Exactly this DeviceIP (byte-wise, case-sensitive).
    bool IsDeviceExist(const char* address) const;
    // Removes the first device with this DeviceIP: 0, or -1 when there is none.
    int DelDevice(const char* address);
    int ClearDevices();
    // -1 when a device with the same DeviceIP exists, else appended: 0.
    int AddDevice(USER_DEVICE_INFO device);
    // Overwrites the first device with the same DeviceIP: 0, or -1 when there is none.
    int UpdateDevice(USER_DEVICE_INFO device);
    // Cursor walk: 0 with a copy, -1 at the end.
    int GetFirstDevice(USER_DEVICE_INFO* out);
    int GetNextDevice(USER_DEVICE_INFO* out);
    const std::vector<USER_DEVICE_INFO>& Devices() const { return m_devices; }

    // -1 for null; else copies every field and the device list. 0.
    int CopyFrom(const CUserInfoXml* other);
    std::unique_ptr<CUserInfoXml> Clone() const;

    uint32_t UserID;
    char UserName[256];
    char UserPassword[256]; // enciphered hexadecimal text
    char PicturePath[256];
    char UserPhone[128];
    int32_t UserType;  // 0 normal user, 1 system manager
    int32_t UserPower; // USER_RIGHT bits
    char PasswordCheck[256]; // CPasswordCheck text; empty when the account has none

private:
    int ReadDocument(const tinyxml2::XMLDocument& doc);
    int FindDevice(const char* address) const;

    std::vector<USER_DEVICE_INFO> m_devices;
    size_t m_cursor = 0;
    CXmlFile m_file;
};
