/*
 * Builds file names and paths from outside text: SafeFileNamePart cleans one name part, and
 * PathInsideFolder then checks the joined result by text alone.
 */
#include "engine/live/LiveFileName.h"

#include "core/util/RecordTypeCode.h"

#include <QDir>

QString SafeFileNamePart(const QString& name)
{
    // "a/../b" first becomes "a_.._b", then "a___b".
    QString out;
    out.reserve(name.size());
    for (const QChar c : name) {
        const bool control = c.unicode() < 0x20 || c.unicode() == 0x7F || c.category() == QChar::Other_Control;
        out.append(control || c == u'/' || c == u'\\' ? QChar(u'_') : c);
    }
    // "..." holds ".." too: replace until none is left.
    while (out.contains(QStringLiteral("..")))
        out.replace(QStringLiteral(".."), QStringLiteral("_"));
    return out;
}

QString PathInsideFolder(const QString& folder, const QString& fileName)
{
    if (folder.isEmpty() || fileName.isEmpty())
        return {};
    const QString base = QDir::cleanPath(QDir(folder).absolutePath());
    const QString path = QDir::cleanPath(base + QLatin1Char('/') + fileName);
    // The closing slash keeps siblings out: for "/rec", "/rec2/a" does not match "/rec/".
    const QString prefix = base.endsWith(QLatin1Char('/')) ? base : base + QLatin1Char('/');
    // Equal sizes occur for a root folder, where "." cleans to "/".
    if (!path.startsWith(prefix) || path.size() == prefix.size())
        return {};
    return path;
}

bool IsMotionCaptureKind(int captureKind)
{
    int alarmKind = 0;  // alarm input, for any code the mapping does not know
    CodeToRecordType(captureKind, &alarmKind);
    return alarmKind == 1;
}
