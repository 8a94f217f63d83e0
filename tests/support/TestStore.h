// The process's data store over a data folder of the test's own: a temporary installation
// (bin/, User/<operator>/), the installation key that device passwords are enciphered under, and
// CDataManager opened for the operator; released in that order's reverse (store, key, folder).
// And device records made from the few fields a test cares about.
#pragma once

#include "core/cipher/CCipherKey.h"
#include "core/store/CDataManager.h"
#include "core/store/FixedText.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <utility>

// A device as a test stores it: a name and an address, and what else the test names, as in
// TestDevice("Gate", "127.0.0.1").Port(8000).Channels(16); the rest keeps these values.
struct TestDevice {
    TestDevice(std::string deviceName, std::string deviceAddress)
        : name(std::move(deviceName)), address(std::move(deviceAddress))
    {
    }
    TestDevice& Port(int v) { return Set(port, v); }
    TestDevice& Channels(int v) { return Set(channels, v); }
    TestDevice& Alarms(int v) { return Set(alarms, v); }
    TestDevice& Type(int v) { return Set(type, v); }
    TestDevice& Factory(int v) { return Set(factory, v); }
    TestDevice& Login(int v) { return Set(login, v); }
    TestDevice& User(std::string v) { return Set(user, std::move(v)); }
    TestDevice& Password(std::string v) { return Set(password, std::move(v)); }
    TestDevice& Serial(std::string v) { return Set(serial, std::move(v)); }
    TestDevice& LoginHandle(int v) { return Set(loginHandle, v); }
    TestDevice& Svac(bool v) { return Set(svac, v); }

    std::string name;
    std::string address;
    int port = 37777;
    int channels = 4;
    int alarms = 0;
    int type = DEVICE_TYPE_DVR;
    int factory = 0;
    int login = DEVICE_LOGIN_IP;
    std::string user = "admin";
    std::string password;
    std::string serial;  // the MAC field: how a device that logs in by serial number is found
    int loginHandle = 0;
    bool svac = false;

private:
    template <class T, class V>
    TestDevice& Set(T& field, V&& value)
    {
        field = std::forward<V>(value);
        return *this;
    }
};

inline DEVICE_INFO MakeTestDevice(const TestDevice& t)
{
    DEVICE_INFO d{};
    CopyFixedText(d.DevName, t.name.c_str());
    CopyFixedText(d.Adress, t.address.c_str());
    CopyFixedText(d.UserName, t.user.c_str());
    CopyFixedText(d.PassWord, t.password.c_str());
    CopyFixedText(d.MAC, t.serial.c_str());
    d.Port = t.port;
    d.TotalChannel = t.channels;
    d.AlarmChannel = t.alarms;
    d.DevType = t.type;
    d.DevFac = t.factory;
    d.bIp = t.login;
    d.LoginHandle = t.loginHandle;
    d.svacCapable = t.svac ? 1 : 0;
    return d;
}

// Stores the device; its new id, or 0 where the store refuses it (a name or address taken).
inline int AddTestDevice(const TestDevice& t, CDataManager* store = CDataManager::Instance())
{
    DEVICE_INFO d = MakeTestDevice(t);
    return store->AddDevice(&d);
}

class TestStore {
public:
    // Any fixed key does where the test alone reads what it stored; where the program under test
    // reads the operator's files itself (the main window, the backup program), the key is the
    // installation's own, kept in User/Config.ini as the program keeps it.
    enum class KeyFrom { Fixed, Installation };
    static constexpr const char* kKeyHex = "0123456789ABCDEF";

    TestStore() = default;
    TestStore(const TestStore&) = delete;
    TestStore& operator=(const TestStore&) = delete;
    ~TestStore() { Close(); }

    ::testing::AssertionResult Open(const QString& operatorName = QStringLiteral("tester"),
                                    KeyFrom key = KeyFrom::Fixed)
    {
        if (!m_root.isValid())
            return ::testing::AssertionFailure() << "no temporary folder";
        if (!QDir(m_root.path()).mkpath(QStringLiteral("bin")) || !QDir(m_root.path()).mkpath(QStringLiteral("User")))
            return ::testing::AssertionFailure() << "cannot make bin/ and User/";
        m_open = true;
        const bool keyed = key == KeyFrom::Fixed ? CCipherKey::Set(QByteArray::fromHex(kKeyHex))
                                                 : CCipherKey::LoadOrCreate(filePath(QStringLiteral("User/Config.ini")));
        if (!keyed)
            return ::testing::AssertionFailure() << "no installation key";
        return UseOperator(operatorName);
    }

    // Makes the operator's folder and opens the store for that operator, as a login does (again
    // after the main window's end released the store, say).
    ::testing::AssertionResult UseOperator(const QString& name)
    {
        if (!QDir(m_root.path()).mkpath(QStringLiteral("User/") + name.toLower()))
            return ::testing::AssertionFailure() << "cannot make the folder of " << name.toStdString();
        CDataManager* store = Store();
        store->SetProgramDir(filePath(QStringLiteral("bin")));
        if (!store->SetOperator(name, filePath(QStringLiteral("User"))))
            return ::testing::AssertionFailure() << "the store refused the operator " << name.toStdString();
        return ::testing::AssertionSuccess();
    }

    // The store goes before the key it reads passwords with; the folder goes with the object.
    void Close()
    {
        if (!m_open)
            return;
        m_open = false;
        CDataManager::Release();
        CCipherKey::Clear();
    }

    CDataManager* Store() const { return CDataManager::Instance(); }

    // Named as QTemporaryDir names them, so a fixture that had its own folder keeps its lines.
    QString path() const { return m_root.path(); }
    QString filePath(const QString& relative) const { return m_root.filePath(relative); }

private:
    QTemporaryDir m_root;
    bool m_open = false;
};
