#include "core/lang/CInitLanguage.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QMessageBox>
#include <QSettings>
#include <QStringList>
#include <QtDebug>

namespace {
CInitLanguage::WarningPresenter g_presenter;

const char kWarningTitle[] = "Prompt";
const char kWarningText[] = "Get language infomations failed";
const char kDefaultLanguage[] = "English";
}

CInitLanguage* CInitLanguage::Instance()
{
    static CInitLanguage* instance = new CInitLanguage;  // lives until the process ends
    return instance;
}

CInitLanguage::~CInitLanguage() = default;

bool CInitLanguage::Init(const QString& appDir)
{
    m_appDir = appDir.isEmpty() ? QCoreApplication::applicationDirPath() : appDir;
    m_languages.clear();
    QDir dir(m_appDir);
    if (!dir.cd(QStringLiteral("../Language"))) {
        qWarning().noquote() << kWarningText << "in" << QDir(m_appDir).filePath(QStringLiteral("../Language"));
        m_pendingWarning = QString::fromLatin1(kWarningText);
        ShowPendingWarning();
        return true;
    }
    const QStringList names = dir.entryList({QStringLiteral("*ini")}, QDir::Files | QDir::NoSymLinks, QDir::Unsorted);
    for (const QString& name : names) {
        LANGUAGE_ENTRY entry;
        entry.path = m_appDir + QStringLiteral("/../Language/") + name;
        QSettings info(entry.path, QSettings::IniFormat);
        entry.name = info.value(QStringLiteral("Info/Language")).toString();
        entry.author = info.value(QStringLiteral("Info/Author")).toString();
        if (!entry.name.isEmpty())
            m_languages.append(entry);
    }
    return true;
}

bool CInitLanguage::LoadLanguage(const QString& settingsFile)
{
    const QString path = settingsFile.isEmpty()
                             ? QCoreApplication::applicationDirPath() + QStringLiteral("/../User/Config.ini")
                             : settingsFile;
    const CIniReader settings(path);
    m_currentName = settings.GetValue(QStringLiteral("Basic/Language"));
    // A new data root names no language until its settings are first saved; its first screens
    // are in the language the settings default to, not in raw keys.
    if (m_currentName.isEmpty())
        m_currentName = QString::fromLatin1(kDefaultLanguage);
    for (int i = 0; i < m_languages.size(); ++i) {
        if (m_languages[i].name == m_currentName) {
            m_current = i;
            m_reader = std::make_unique<CIniReader>(m_languages[i].path);
            return true;
        }
    }
    return m_reader != nullptr;
}

QString CInitLanguage::Translate(const QString& key) const
{
    if (!m_reader)
        return key;
    // An entry is one line of the file, so a text of several lines is looked up line by line.
    if (key.contains(QLatin1Char('\n'))) {
        QStringList lines = key.split(QLatin1Char('\n'));
        for (QString& line : lines)
            line = Translate(line);
        return lines.join(QLatin1Char('\n'));
    }
    const QString value = m_reader->GetValue(QStringLiteral("String/") + key);
    return value.isEmpty() ? key : value;
}

QString CInitLanguage::GetCurrentLanguageFile() const
{
    if (m_current < 0 || m_current >= m_languages.size() || !m_reader)
        return QString();
    return m_languages[m_current].path;
}

void CInitLanguage::ShowPendingWarning()
{
    if (m_pendingWarning.isEmpty())
        return;
    if (g_presenter) {
        g_presenter(QString::fromLatin1(kWarningTitle), m_pendingWarning);
    } else {
        if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
            return;  // kept until the program entry calls again with the application running
        QMessageBox::warning(nullptr, QString::fromLatin1(kWarningTitle), m_pendingWarning, QMessageBox::Ok);
    }
    m_pendingWarning.clear();
}

void CInitLanguage::SetWarningPresenter(WarningPresenter presenter) { g_presenter = std::move(presenter); }
