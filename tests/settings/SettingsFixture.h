// A data store of its own in a temporary program tree (bin/, Language/, User/ with the
// operator "tester"), with HOME and XDG_CONFIG_HOME pointed into the tree so that nothing of the
// real user's configuration is read or written.
#pragma once

#include "core/lang/CInitLanguage.h"
#include "tests/support/TestStore.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <string>

// Gives a settings test its own folders, language files and open store, and puts the environment
// back afterwards. SetUp must create the folders and redirect the environment before the language
// table and the store start; TearDown closes the store while the redirection still holds. A fatal
// assertion in SetUp returns from that function alone, so a derived SetUp has to look for failures
// before it uses m_store. The file helpers and the store share the same temporary root.
class SettingsFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        QDir root(m_root.path());
        ASSERT_TRUE(root.mkpath("bin"));
        ASSERT_TRUE(root.mkpath("Language"));
        ASSERT_TRUE(root.mkpath("home/.config"));
        WriteText("Language/Deutsch.ini", "[Info]\nLanguage=Deutsch\nAuthor=t\n[String]\n");
        WriteText("Language/English.ini", "[Info]\nLanguage=English\nAuthor=t\n[String]\n");
        m_oldHome = qgetenv("HOME");
        m_oldXdg = qgetenv("XDG_CONFIG_HOME");
        // Kept apart from the saved value so that TearDown can unset a variable that was not
        // there, instead of leaving it set to an empty string.
        m_hadXdg = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
        qputenv("HOME", QFile::encodeName(m_root.filePath("home")));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_root.filePath("home/.config")));
        CInitLanguage::Instance()->Init(m_root.filePath("bin"));
        ASSERT_TRUE(m_root.Open());
        m_store = m_root.Store();
    }
    void TearDown() override
    {
        m_root.Close();
        qputenv("HOME", m_oldHome);
        if (m_hadXdg)
            qputenv("XDG_CONFIG_HOME", m_oldXdg);
        else
            qunsetenv("XDG_CONFIG_HOME");
    }

    void WriteText(const QString& relative, const QByteArray& text)
    {
        QFile f(m_root.filePath(relative));
        // A failed open ends this helper but not the calling test, which goes on without the file.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }
    QByteArray ReadText(const QString& relative) const
    {
        QFile f(m_root.filePath(relative));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QString OperatorDir() const { return m_root.filePath("User/tester"); }

    static DEVICE_INFO Device(const std::string& name, int type, int channels, const std::string& address)
    {
        return MakeTestDevice(TestDevice(name, address).Port(34567).Channels(channels).Type(type));
    }
    int Store(const std::string& name, int type, int channels, const std::string& address)
    {
        DEVICE_INFO d = Device(name, type, channels, address);
        return m_store->AddDevice(&d);
    }

    TestStore m_root;
    CDataManager* m_store = nullptr;
    QByteArray m_oldHome;
    QByteArray m_oldXdg;
    bool m_hadXdg = false;
};
