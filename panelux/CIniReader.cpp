/*
 * Parses a language file into one flat map at construction; lookups and SetValue then work on that
 * map alone and never write the file.
 */
#include "CIniReader.h"

#include <QFile>
#include <QTextStream>

CIniReader::CIniReader(QString fileName)
    : m_fileName(std::move(fileName))
{
    Load();
}

QString CIniReader::GetValue(const QString& key) const
{
    return m_values.value(key);
}

void CIniReader::SetValue(const QString& key, const QString& text)
{
    m_values.insert(key, text);
}

void CIniReader::Load()
{
    if (m_fileName.isEmpty())
        return;
    QFile file(m_fileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return;

    // The program runs with UTF-8 as its local encoding; a byte-order mark is honoured.
    QTextStream in(&file);
    QString section;
    while (!in.atEnd()) {
        const QString line = in.readLine();
        // Tested before "=", so an entry such as "a=[b]" opens the section "a=b" instead of being
        // stored.
        if (line.contains(u'[') && line.contains(u']')) {
            section = line;
            section.remove(u'[');
            section.remove(u']');
        } else if (line.contains(u'=')) {
            const QStringList parts = line.split(u'=');
            const QString text = parts.size() > 1 ? parts.at(1) : QString();
            // An entry ahead of any section is stored as "/key"; a repeated key replaces the
            // earlier text.
            m_values.insert(section + u'/' + parts.at(0), text);
        }
    }
}
