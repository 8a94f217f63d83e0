/*
 * Turns a file's bytes into a flat map of texts in one pass: the constructor reads the whole file,
 * DecodeBytes makes it text and ParseText fills the map that GetValue and SetValue work on.
 * Nothing is written back to the file, so SetValue and Clear change memory only.
 */
#include "core/lang/CIniReader.h"

#include <QFile>
#include <QStringConverter>
#include <QStringDecoder>

CIniReader::CIniReader(const QString& fileName) : m_fileName(fileName)
{
    if (fileName.isEmpty())
        return;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return;
    ParseText(DecodeBytes(file.readAll()));
}

QString CIniReader::DecodeBytes(const QByteArray& bytes)
{
    const std::optional<QStringConverter::Encoding> bom = QStringConverter::encodingForData(bytes);
    QStringDecoder decoder(bom.value_or(QStringConverter::Utf8), QStringConverter::Flag::Default);
    QString text = decoder.decode(bytes);
    // A mark left at the front would become part of the first line, and a first section "[Info]"
    // would then not be found as "Info".
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
}

void CIniReader::ParseText(const QString& text)
{
    QString section;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (QString line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.contains(QLatin1Char('[')) && line.contains(QLatin1Char(']'))) {
            section = line;
            section.remove(QLatin1Char('['));
            section.remove(QLatin1Char(']'));
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        const QString key = line.left(eq);
        const qsizetype second = line.indexOf(QLatin1Char('='), eq + 1);
        // For "Title=a=b", eq is 5 and second is 7, so mid(6, 1) gives "a".
        const QString value = second < 0 ? line.mid(eq + 1) : line.mid(eq + 1, second - eq - 1);
        // An entry ahead of the first section is stored as "/key".
        m_values.insert(section + QLatin1Char('/') + key, value);
    }
}

QString CIniReader::GetValue(const QString& name) const { return m_values.value(name); }

void CIniReader::SetValue(const QString& name, const QString& value) { m_values.insert(name, value); }

void CIniReader::Clear() { m_values.clear(); }
