#pragma once

#include <QMap>
#include <QString>

// Reader of the program's language files, as loose as the files written for it over the years:
// a line holding both "[" and "]" names the section (the brackets removed, nothing trimmed), a
// line holding "=" is an entry "key=text" stored as "section/key"; everything else is ignored.
// Texts cannot contain "=": whatever follows a second "=" is dropped.
class CIniReader
{
public:
    // Loads fileName at once; an empty name or a file that cannot be opened loads nothing.
    explicit CIniReader(QString fileName);

    // The text stored under key ("section/key"); empty when there is none.
    QString GetValue(const QString& key) const;
    void SetValue(const QString& key, const QString& text);

private:
    void Load();

    QString m_fileName;
    QMap<QString, QString> m_values;
};
