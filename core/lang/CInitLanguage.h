#pragma once

#include "core/lang/CIniReader.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>

// One usable language file of ../Language.
struct LANGUAGE_ENTRY {
    QString path;    // application directory + "/../Language/" + file name
    QString name;    // Info/Language
    QString author;  // Info/Author
};

// Turns text keys ("Area.English text") into the current language's text. The language is
// chosen once at start-up (Init, then LoadLanguage) and holds for the run; a key without a
// translation comes back as it stands.
//
// A language file that cannot be used (damaged, unreadable, missing although named, or a settings
// file that lost the name with its damage) is reported to CFileProblems, and the program's
// built-in English texts stand in for whatever that file does not give.
//
// Threads: Instance, Init and LoadLanguage run on the start-up thread before any other thread
// exists; afterwards Translate and the getters may be called from any thread at once.
class CInitLanguage {
public:
    static CInitLanguage* Instance();

    CInitLanguage() = default;
    virtual ~CInitLanguage();
    CInitLanguage(const CInitLanguage&) = delete;
    CInitLanguage& operator=(const CInitLanguage&) = delete;

    // Scans <appDir>/../Language for files whose names end in "ini" and lists those that name
    // their language; no language is current afterwards. An empty appDir means the program's
    // folder. Always true; a missing folder leaves the list empty and raises the warning of
    // PendingWarning().
    bool Init(const QString& appDir = QString());
    // Reads Basic/Language from the settings file (empty: ../User/Config.ini beside the
    // program; a missing or empty setting means English) and loads the first listed file of
    // exactly that language. True when a language is current afterwards.
    bool LoadLanguage(const QString& settingsFile = QString());

    QString Translate(const QString& key) const;
    QString GetCurrentLanguageFile() const;
    QString GetLanguageFilePath() const { return GetCurrentLanguageFile(); }
    // The file libraries with a reader of their own (the video windows) should read: the current
    // language file, or the built-in English texts when that file cannot be used.
    QString DisplayLanguageFile() const;
    static constexpr const char* kBuiltInFile = ":/orvane/language/English.ini";
    const QList<LANGUAGE_ENTRY>& Languages() const { return m_languages; }
    QString CurrentLanguageName() const { return m_currentName; }

    // The scan's warning comes before the application object exists, so it is logged at once
    // and kept; the program entry shows it once the application runs (ShowPendingWarning).
    bool HasPendingWarning() const { return !m_pendingWarning.isEmpty(); }
    // Shows the kept warning through the presenter (a message box by default) and forgets it.
    // Does nothing when there is none or no application object exists yet.
    void ShowPendingWarning();
    using WarningPresenter = std::function<void(const QString& title, const QString& text)>;
    // Replaces the message box (tests, headless runs); null restores it.
    static void SetWarningPresenter(WarningPresenter presenter);

private:
    // Reports a language file that cannot be used and lets the built-in texts stand in.
    void FindUnusableFile(const QString& settingsFile);
    void UseBuiltInTexts();

    QString m_appDir;
    QString m_currentName;
    QList<LANGUAGE_ENTRY> m_languages;
    int m_current = -1;
    std::unique_ptr<CIniReader> m_reader;
    std::unique_ptr<CIniReader> m_builtIn;
    bool m_fileDamaged = false;  // the current file was read but is damaged
    QString m_pendingWarning;
};
