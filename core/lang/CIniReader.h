#pragma once

#include <QMap>
#include <QString>

// Reads a language file or Config.ini by the system's own line rules (not QSettings'):
// - a line holding both "[" and "]" names a section: the line without any "[" or "]";
// - any other line holding "=" is an entry: key before the first "=", value up to the second
//   "=" (or the line's end); nothing is trimmed, there is no comment syntax;
// - every other line is ignored; "\r" before the line feed is dropped;
// - an entry is stored as "<section>/<key>", a later one replacing an earlier one.
// A byte-order mark selects UTF-8, UTF-16 or UTF-32; a file without one is UTF-8 (the local
// code page of this platform).
//
// Threads: after construction, GetValue may be called from any thread at once.
class CIniReader {
public:
    // Reads `fileName` at once; an empty name or an unreadable file gives an empty map.
    explicit CIniReader(const QString& fileName = QString());

    // Parses text in the format above into the map (used by the constructor).
    void ParseText(const QString& text);

    QString GetValue(const QString& name) const;
    void SetValue(const QString& name, const QString& value);
    void Clear();
    const QMap<QString, QString>& Values() const { return m_values; }
    const QString& FileName() const { return m_fileName; }

    // Decodes file bytes by their byte-order mark, UTF-8 without one.
    static QString DecodeBytes(const QByteArray& bytes);

private:
    QString m_fileName;
    QMap<QString, QString> m_values;
};
