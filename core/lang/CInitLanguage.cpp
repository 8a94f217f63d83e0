/*
 * Finds the language files, picks the one the settings name and looks up texts in it. Init fills
 * the list that LoadLanguage searches, so it has to run first; LoadLanguage then sets up to two
 * readers, the chosen file's and the built-in English one. Translate asks the chosen file before
 * the built-in texts and falls back to the key itself. If the language folder is missing, the
 * warning waits in a member until it can be shown.
 */
#include "core/lang/CInitLanguage.h"

#include "core/util/CFileProblems.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QSettings>
#include <QStringList>
#include <QtDebug>

#include <algorithm>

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
    // A second Init starts afresh: the readers go together with the list, since m_current is an
    // index into it.
    m_languages.clear();
    m_current = -1;
    m_currentName.clear();
    m_reader.reset();
    m_builtIn.reset();
    m_fileDamaged = false;
    QDir dir(m_appDir);
    if (!dir.cd(QStringLiteral("../Language"))) {
        qWarning().noquote() << kWarningText << "in" << QDir(m_appDir).filePath(QStringLiteral("../Language"));
        m_pendingWarning = QString::fromLatin1(kWarningText);
        ShowPendingWarning();
        return true;
    }
    // The pattern has no dot, so "Germanini" matches as well as "German.ini". The order is the
    // file system's, so of two files naming the same language either may come first, and
    // LoadLanguage takes the first.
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
        // The comparison is exact, case included: "english" in the settings does not find
        // "English".
        if (m_languages[i].name == m_currentName) {
            m_current = i;
            m_reader = std::make_unique<CIniReader>(m_languages[i].path);
            // A file cut short still names its language; the texts it lost come built in.
            const FILE_CHECK check = CheckLanguageFile(m_languages[i].path);
            m_fileDamaged = check.IsProblem();
            if (m_fileDamaged) {
                CFileProblems::Instance().Report(
                    {FILE_KIND::Language, QDir::cleanPath(m_languages[i].path), check, FILE_OUTCOME::BuiltInTexts, QString()});
                // The damaged file's reader stays in use; the built-in one fills only the entries
                // it lacks.
                UseBuiltInTexts();
            }
            return true;
        }
    }
    FindUnusableFile(path);
    // A reader from an earlier successful call is still in place, so a name that is not found does
    // not by itself make this false.
    return m_reader != nullptr;
}

void CInitLanguage::FindUnusableFile(const QString& settingsFile)
{
    if (m_currentName.isEmpty()) {
        // The name went with a damaged settings file (reported with that file).
        if (CFileProblems::Instance().HasReported(QDir::cleanPath(QFileInfo(settingsFile).absoluteFilePath())))
            UseBuiltInTexts();
        return;
    }
    QDir dir(m_appDir);
    if (!dir.cd(QStringLiteral("../Language")))
        return;  // the scan warned already
    // The file meant is the one of the language's name, or else one that names no language:
    // what a damaged file of the named language looks like.
    const QString wanted = m_currentName + QStringLiteral(".ini");
    FILE_PROBLEM problem{FILE_KIND::Language, dir.absoluteFilePath(wanted),
                         {FILE_STATE::Missing, QStringLiteral("no language file names %1").arg(m_currentName)},
                         FILE_OUTCOME::BuiltInTexts, QString()};
    bool found = false;
    // Wider than the scan in Init: folders, links and broken links are listed too, since one of
    // them may stand in the language file's place.
    const QFileInfoList entries = dir.entryInfoList({QStringLiteral("*ini")},
                                                    QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& entry : entries) {
        const bool listed = std::any_of(m_languages.cbegin(), m_languages.cend(), [&](const LANGUAGE_ENTRY& language) {
            // Listed paths hold "/../", so both sides are made absolute and cleaned:
            // "/app/bin/../Language/A.ini" equals "/app/Language/A.ini".
            return QDir::cleanPath(QFileInfo(language.path).absoluteFilePath()) == QDir::cleanPath(entry.absoluteFilePath());
        });
        if (listed)
            continue;
        FILE_CHECK check = CheckLanguageFile(entry.absoluteFilePath());
        // An entry that passes the check and yet is not listed is reported as damaged too, so the
        // report does not carry a check without a problem.
        if (!check.IsProblem())
            check = {FILE_STATE::Damaged, QStringLiteral("it names no language")};
        // The first unlisted entry is kept until the wanted name turns up. With "Broken.ini" and
        // "German.ini" both unlisted and German wanted, the report names "German.ini"; later
        // entries do not displace it.
        if (!found || entry.fileName() == wanted) {
            problem.path = entry.absoluteFilePath();
            problem.check = check;
            found = true;
        }
    }
    CFileProblems::Instance().Report(problem);
    UseBuiltInTexts();
}

void CInitLanguage::UseBuiltInTexts()
{
    if (!m_builtIn)
        m_builtIn = std::make_unique<CIniReader>(QString::fromLatin1(kBuiltInFile));
}

QString CInitLanguage::Translate(const QString& key) const
{
    if (!m_reader && !m_builtIn)
        return key;
    // An entry is one line of the file, so a text of several lines is looked up line by line.
    if (key.contains(QLatin1Char('\n'))) {
        // The parts hold no line feed, so the recursion goes one level deep. A part without a
        // translation stays as it is.
        QStringList lines = key.split(QLatin1Char('\n'));
        for (QString& line : lines)
            line = Translate(line);
        return lines.join(QLatin1Char('\n'));
    }
    const QString entry = QStringLiteral("String/") + key;
    QString value = m_reader ? m_reader->GetValue(entry) : QString();
    // An empty value counts as missing, so "Key=" in the language file yields the built-in text.
    if (value.isEmpty() && m_builtIn)
        value = m_builtIn->GetValue(entry);
    return value.isEmpty() ? key : value;
}

QString CInitLanguage::DisplayLanguageFile() const
{
    const QString file = GetCurrentLanguageFile();
    if (m_builtIn && (file.isEmpty() || m_fileDamaged))
        return QString::fromLatin1(kBuiltInFile);
    return file;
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
    // Reached only after the warning was shown; the early return above leaves the text for the
    // next call.
    m_pendingWarning.clear();
}

void CInitLanguage::SetWarningPresenter(WarningPresenter presenter) { g_presenter = std::move(presenter); }
