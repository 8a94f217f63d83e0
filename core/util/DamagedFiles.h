#pragma once

#include <QString>
#include <QStringList>

// How one of the program's own files was found when it was about to be read, before a model or
// QSettings makes the best of it: QSettings reads whatever lines it can and writes back only
// those, and an XML model that cannot parse starts empty, so damage is looked for here first.
enum class FILE_STATE {
    Missing,     // nothing there: a new installation or operator, not damage
    Sound,
    Unreadable,  // there, but not readable: a folder in its place, no permission, a read error
    Empty,
    Damaged,     // read, but cut short or not in its format
};

struct FILE_CHECK {
    FILE_STATE state = FILE_STATE::Missing;
    QString detail;  // for the log: what exactly is wrong, in English
    bool IsProblem() const { return state != FILE_STATE::Missing && state != FILE_STATE::Sound; }
};

// An XML file that must parse and hold every one of `topElements` at its top level.
FILE_CHECK CheckXmlFile(const QString& path, const QStringList& topElements);

// A settings file in INI form: every line is a section, an entry, a comment or blank, the last
// one too. A last line without a line break is no damage when it is whole by that rule: QSettings
// reads such a file whole (a hand edit or another writer may leave it so); one cut inside a name
// or a section is damaged. Text without a byte-order mark must be UTF-8 and hold no zero bytes.
FILE_CHECK CheckIniFile(const QString& path);

// A language file: a settings file that also ends with a line break. The language files come
// with the program, written whole; one that ends inside a line was cut short, and every text
// after the cut is lost, whatever its last line still looks like.
FILE_CHECK CheckLanguageFile(const QString& path);

// Copies a damaged file byte for byte to "<path>.broken" (or the first free "<path>.broken.N")
// before the program writes over it. A kept copy with the same bytes is reused, so reading a
// file twice or a later guarded save does not pile up copies. The name of the copy, or an empty
// text when the file cannot be copied (not readable, or no room).
QString KeepBrokenCopy(const QString& path);
