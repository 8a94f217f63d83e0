/*
 * Reads a user's account data and device list from an XML file, keeps them in memory and writes
 * them back. The user's own values are attributes of the root element, and each device is a child
 * element. In the list a device is known by its address: adding, updating and deleting all go
 * through FindDevice. GetFirstDevice and GetNextDevice copy devices out one by one and share a
 * cursor that deletions, clears and copies adjust.
 */
#include "core/formats/users/CUserInfoXml.h"

#include <cstring>

#include <tinyxml2.h>

#include "core/formats/xml/XmlAttributes.h"

CUserInfoXml::CUserInfoXml()
    : UserID(0)
    , UserName{}
    , UserPassword{}
    , PicturePath{}
    , UserPhone{}
    , UserType(0)
    , UserPower(0)
    , PasswordCheck{}
{
}

int CUserInfoXml::LoadFile(const char* path)
{
    if (path == nullptr)
        return USERINFO_BAD_ARG;
    tinyxml2::XMLDocument doc;
    int result = CXmlFile::Load(doc, path);
    // The devices are cleared only once the file has been loaded, so a file that fails at that
    // point leaves the user and the list as they were. A failure inside ReadDocument comes after
    // the clear, and the old devices are then gone.
    if (result == USERINFO_OK) {
        ClearDevices();
        result = ReadDocument(doc);
    }
    // Every outcome is passed on, failures included, to the same m_file that later does the
    // writing in SaveFile. Only a null path returns before this.
    m_file.NoteLoad(path, result);
    return result;
}

int CUserInfoXml::ReadDocument(const tinyxml2::XMLDocument& doc)
{
    const tinyxml2::XMLElement* root = doc.FirstChildElement("Userinfo");
    if (root == nullptr)
        return USERINFO_NO_ROOT;

    const char* name = XmlReadText(root, "UserName");
    const char* picture = XmlReadText(root, "PicturePath");
    const char* phone = XmlReadText(root, "UserPhone");
    const char* password = XmlReadText(root, "UserPassword");
    // All four texts and the three numbers are checked before any text is copied, so a missing
    // attribute of the root leaves the text fields unchanged.
    if (name == nullptr || picture == nullptr || phone == nullptr || password == nullptr)
        return USERINFO_NO_TEXT;
    if (!XmlReadNumber(root, "UserID", UserID) || !XmlReadNumber(root, "UserType", UserType)
        || !XmlReadNumber(root, "UserPower", UserPower))
        return USERINFO_NO_NUMBER;
    XmlCopyText(UserName, name);
    XmlCopyText(PicturePath, picture);
    XmlCopyText(UserPhone, phone);
    XmlCopyText(UserPassword, password);
    // Optional: files written before checks were kept have none.
    const char* check = XmlReadText(root, "PasswordCheck");
    // Copying in both cases overwrites a check kept from an earlier load, which would otherwise
    // stay beside the newly read password.
    XmlCopyText(PasswordCheck, check != nullptr ? check : "");

    for (const tinyxml2::XMLElement* de = root->FirstChildElement("UserDevice"); de != nullptr;
         de = de->NextSiblingElement("UserDevice")) {
        // Starts zeroed on each pass, so nothing carries over from the device before. An
        // incomplete device ends the reading, and those already appended stay in the list. Entries
        // are appended without AddDevice's test for a known address; if two share one, FindDevice
        // gives the first.
        USER_DEVICE_INFO device{};
        const char* deviceName = XmlReadText(de, "DeviceName");
        const char* deviceIp = XmlReadText(de, "DeviceIP");
        if (deviceName == nullptr || deviceIp == nullptr)
            return USERINFO_NO_TEXT;
        XmlCopyText(device.DeviceName, deviceName);
        XmlCopyText(device.DeviceIP, deviceIp);
        if (!XmlReadNumber(de, "DeviceType", device.DeviceType)
            || !XmlReadNumber(de, "DevicePort", device.DevicePort))
            return USERINFO_NO_NUMBER;
        m_devices.push_back(device);
    }
    return USERINFO_OK;
}

int CUserInfoXml::SaveFile(const char* path)
{
    if (path == nullptr)
        return USERINFO_BAD_ARG;
    tinyxml2::XMLDocument doc;
    // The declaration goes in before the root because XML allows it only at the very start.
    doc.InsertEndChild(doc.NewDeclaration());
    tinyxml2::XMLElement* root = doc.NewElement("Userinfo");
    doc.InsertEndChild(root);
    // The result of XmlFieldText lives until the end of the statement, which is enough because
    // tinyxml2 copies the attribute's value.
    root->SetAttribute("UserName", XmlFieldText(UserName).c_str());
    root->SetAttribute("PicturePath", XmlFieldText(PicturePath).c_str());
    root->SetAttribute("UserPhone", XmlFieldText(UserPhone).c_str());
    root->SetAttribute("UserPassword", XmlFieldText(UserPassword).c_str());
    XmlWriteUInt(root, "UserID", UserID);
    XmlWriteInt(root, "UserType", UserType);
    XmlWriteInt(root, "UserPower", UserPower);
    // Left out when empty; ReadDocument accepts a file without it, unlike the other attributes of
    // the root.
    if (PasswordCheck[0] != '\0')
        root->SetAttribute("PasswordCheck", XmlFieldText(PasswordCheck).c_str());
    for (const USER_DEVICE_INFO& device : m_devices) {
        tinyxml2::XMLElement* de = doc.NewElement("UserDevice");
        root->InsertEndChild(de);
        de->SetAttribute("DeviceName", XmlFieldText(device.DeviceName).c_str());
        de->SetAttribute("DeviceIP", XmlFieldText(device.DeviceIP).c_str());
        XmlWriteInt(de, "DeviceType", device.DeviceType);
        XmlWriteInt(de, "DevicePort", device.DevicePort);
    }
    return m_file.SaveGuarded(doc, path);
}

// Gives the index of the first device whose address matches exactly, so a difference in case alone
// makes another address. -1 for null or no match.
int CUserInfoXml::FindDevice(const char* address) const
{
    if (address == nullptr)
        return -1;
    for (size_t i = 0; i < m_devices.size(); ++i) {
        if (XmlFieldText(m_devices[i].DeviceIP) == address)
            return static_cast<int>(i);
    }
    return -1;
}

bool CUserInfoXml::IsDeviceExist(const char* address) const
{
    return FindDevice(address) >= 0;
}

int CUserInfoXml::DelDevice(const char* address)
{
    const int i = FindDevice(address);
    if (i < 0)
        return -1;
    m_devices.erase(m_devices.begin() + i);
    // Keeps a walk in place when an earlier device goes: with the cursor at 2 and device 0 deleted
    // it becomes 1, still on the same device. A cursor at the end of the list stays at the end.
    if (static_cast<size_t>(i) < m_cursor)
        --m_cursor;
    return 0;
}

int CUserInfoXml::ClearDevices()
{
    m_devices.clear();
    m_cursor = 0;
    return 0;
}

int CUserInfoXml::AddDevice(USER_DEVICE_INFO device)
{
    // The address is used as a C string next, so it must end inside its array. The device is
    // passed by value, so the caller's own record is not changed.
    device.DeviceIP[sizeof device.DeviceIP - 1] = '\0';
    if (IsDeviceExist(device.DeviceIP))
        return -1;
    m_devices.push_back(device);
    return 0;
}

int CUserInfoXml::UpdateDevice(USER_DEVICE_INFO device)
{
    device.DeviceIP[sizeof device.DeviceIP - 1] = '\0';
    const int i = FindDevice(device.DeviceIP);
    if (i < 0)
        return -1;
    // Replaces the whole record in its place, so the order and the cursor hold. As the address is
    // the key, it cannot be changed this way.
    m_devices[static_cast<size_t>(i)] = device;
    return 0;
}

int CUserInfoXml::GetFirstDevice(USER_DEVICE_INFO* out)
{
    m_cursor = 0;
    if (m_devices.empty())
        return -1;
    // With a null pointer the call still starts the walk and tells by its result whether there is
    // a device.
    if (out != nullptr)
        *out = m_devices[0];
    return 0;
}

int CUserInfoXml::GetNextDevice(USER_DEVICE_INFO* out)
{
    // Stops the cursor from running past the size. With two devices, the first call after
    // GetFirstDevice gives device 1, the second moves the cursor to 2 and returns -1, and later
    // calls return here.
    if (m_cursor >= m_devices.size())
        return -1;
    ++m_cursor;
    if (m_cursor >= m_devices.size())
        return -1;
    if (out != nullptr)
        *out = m_devices[m_cursor];
    return 0;
}

int CUserInfoXml::CopyFrom(const CUserInfoXml* other)
{
    if (other == nullptr)
        return -1;
    if (other == this)
        return 0;
    UserID = other->UserID;
    UserType = other->UserType;
    UserPower = other->UserPower;
    std::memcpy(UserName, other->UserName, sizeof UserName);
    std::memcpy(UserPassword, other->UserPassword, sizeof UserPassword);
    std::memcpy(PicturePath, other->PicturePath, sizeof PicturePath);
    std::memcpy(UserPhone, other->UserPhone, sizeof UserPhone);
    std::memcpy(PasswordCheck, other->PasswordCheck, sizeof PasswordCheck);
    m_devices = other->m_devices;
    // Puts the cursor at the end, so GetNextDevice returns -1 on the copied list until
    // GetFirstDevice starts a walk. m_file is not taken over; this object keeps its own.
    m_cursor = m_devices.size();
    return 0;
}

std::unique_ptr<CUserInfoXml> CUserInfoXml::Clone() const
{
    auto copy = std::make_unique<CUserInfoXml>();
    copy->CopyFrom(this);
    return copy;
}
