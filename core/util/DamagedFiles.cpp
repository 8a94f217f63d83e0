/*
 * Each check first reads the whole file into memory and goes on to the content only when there are
 * bytes to judge: as XML with required top elements, or line by line as INI text. The two INI
 * checks share one scan and differ only in whether a final line break is demanded. The copy
 * routine uses the same read and writes the bytes beside the file under a free name.
 */
#include "core/util/DamagedFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QStringConverter>
#include <QStringDecoder>

#include <tinyxml2.h>

namespace {

// The whole file, or the check that says why there is none.
FILE_CHECK ReadWhole(const QString& path, QByteArray* bytes)
{
    const QFileInfo info(path);
    // exists() follows links, so it is false for a link whose target is gone. The second test
    // keeps such a link from passing as Missing; the open below fails on it and reports
    // Unreadable.
    if (!info.exists() && !info.isSymLink())
        return {FILE_STATE::Missing, QString()};
    if (info.isDir())
        return {FILE_STATE::Unreadable, QStringLiteral("a folder stands in its place")};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {FILE_STATE::Unreadable, file.errorString()};
    *bytes = file.readAll();
    // readAll() returns whatever it got before an error, so without this test a partial read would
    // be judged as the whole file.
    if (file.error() != QFileDevice::NoError)
        return {FILE_STATE::Unreadable, file.errorString()};
    if (bytes->isEmpty())
        return {FILE_STATE::Empty, QStringLiteral("it holds no bytes")};
    return {FILE_STATE::Sound, QString()};
}

bool SameBytes(const QString& path, const QByteArray& bytes)
{
    // A copy that cannot be opened counts as different, which sends the caller on to the next
    // name.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.size() == bytes.size() && file.readAll() == bytes;
}

}  // namespace

FILE_CHECK CheckXmlFile(const QString& path, const QStringList& topElements)
{
    QByteArray bytes;
    FILE_CHECK check = ReadWhole(path, &bytes);
    if (check.state != FILE_STATE::Sound)
        return check;
    tinyxml2::XMLDocument document;
    if (document.Parse(bytes.constData(), static_cast<size_t>(bytes.size())) != tinyxml2::XML_SUCCESS)
        return {FILE_STATE::Damaged, QStringLiteral("not well-formed XML: %1").arg(QString::fromUtf8(document.ErrorStr()))};
    // Only direct children of the document count, so a name nested deeper does not satisfy the
    // check. An empty list asks for well-formed XML and no more.
    for (const QString& name : topElements) {
        if (!document.FirstChildElement(name.toUtf8().constData()))
            return {FILE_STATE::Damaged, QStringLiteral("no %1 element").arg(name)};
    }
    return check;
}

namespace {

FILE_CHECK CheckIniText(const QString& path, bool endsWithLineBreak)
{
    QByteArray bytes;
    FILE_CHECK check = ReadWhole(path, &bytes);
    if (check.state != FILE_STATE::Sound)
        return check;
    const std::optional<QStringConverter::Encoding> bom = QStringConverter::encodingForData(bytes);
    // Stateless makes a character cut off at the end of the bytes an error; a decoder with state
    // would hold it back and wait for more input.
    QStringDecoder decoder(bom.value_or(QStringConverter::Utf8), QStringConverter::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return {FILE_STATE::Damaged, QStringLiteral("not readable text")};
    if (text.contains(QChar(0)))
        return {FILE_STATE::Damaged, QStringLiteral("it holds zero bytes")};
    if (endsWithLineBreak && !text.endsWith(QLatin1Char('\n')))
        return {FILE_STATE::Damaged, QStringLiteral("it ends inside a line (cut short)")};
    // The last line counts too when no line break ends it: the readers take it as any other.
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString line = lines[i].trimmed();
        if (i == 0 && line.startsWith(QChar(0xFEFF)))
            line.remove(0, 1);
        const bool section = line.startsWith(QLatin1Char('[')) && line.contains(QLatin1Char(']'));
        const bool comment = line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#'));
        if (line.isEmpty() || section || comment || line.contains(QLatin1Char('=')))
            continue;
        const bool last = i + 1 == lines.size();
        return {FILE_STATE::Damaged, last ? QStringLiteral("line %1 is neither a section nor an entry (cut short)").arg(i + 1)
                                          : QStringLiteral("line %1 is neither a section nor an entry").arg(i + 1)};
    }
    return check;
}

}  // namespace

FILE_CHECK CheckIniFile(const QString& path)
{
    return CheckIniText(path, false);
}

FILE_CHECK CheckLanguageFile(const QString& path)
{
    return CheckIniText(path, true);
}

QString KeepBrokenCopy(const QString& path)
{
    QByteArray bytes;
    const FILE_CHECK check = ReadWhole(path, &bytes);
    if (check.state != FILE_STATE::Sound && check.state != FILE_STATE::Empty)
        return QString();
    QString target = path + QStringLiteral(".broken");
    // The names tried are .broken, .broken.2, .broken.3 and so on up to .broken.1000; when that
    // one is taken by other bytes too, no copy is made.
    for (int n = 2; QFileInfo::exists(target); ++n) {
        if (SameBytes(target, bytes))
            return target;
        if (n > 1000)
            return QString();
        target = path + QStringLiteral(".broken.") + QString::number(n);
    }
    // Written from the bytes just read, so the copy is what was checked even if the file
    // changes meanwhile; a cut copy is removed rather than left to pass for the file.
    QFile copy(target);
    // NewOnly makes the open fail if the name was taken after the loop found it free, so no other
    // file is overwritten.
    if (!copy.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return QString();
    // QFile buffers writes, so a full disk may show only at the flush.
    if (copy.write(bytes) != bytes.size() || !copy.flush()) {
        copy.remove();
        return QString();
    }
    copy.close();
    return target;
}
