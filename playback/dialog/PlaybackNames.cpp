/*
 * Turns device names, channel numbers and times into file names and places them in a folder.
 * CaptureName and DownloadName pass the device name through SafePart and return a bare name
 * without a folder. JoinInside and UniqueName are separate steps for the caller: one builds the
 * path, the other looks for a name still free, and neither creates a file.
 */
#include "playback/dialog/PlaybackNames.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

namespace PlaybackNames {

QString SafePart(const QString& text)
{
    static const QString kRefused = QStringLiteral("/\\:*?\"<>|");
    QString out;
    out.reserve(text.size());
    for (const QChar c : text)
        out.append(c.category() == QChar::Other_Control || kRefused.contains(c) ? QChar(u'_') : c);
    // Starts true so that empty text also ends as "_"; a bare ".." would otherwise name the parent
    // folder.
    bool onlyDots = true;
    for (const QChar c : out)
        onlyDots = onlyDots && c == u'.';
    return onlyDots ? QStringLiteral("_") : out;
}

QString JoinInside(const QString& folder, const QString& name)
{
    if (folder.isEmpty() || name.isEmpty())
        return QString();
    const QString dir = QDir::cleanPath(QDir(folder).absolutePath());
    const QString path = QDir::cleanPath(dir + u'/' + name);
    // cleanPath resolves ".." as text, without following links: in /rec, "../x" becomes /x and
    // "a/b" has the parent /rec/a, so both are refused.
    if (QFileInfo(path).absolutePath() != dir)
        return QString();
    return path;
}

QString CaptureName(int kind, bool localFile, int window, const QString& deviceName, int channel,
                    const QString& now, int format)
{
    // Each kind tests a different format value, so an unlisted format such as 2 gives bmp for a
    // snapshot but h264 for a clip.
    QString extension;
    if (kind == 1)
        extension = format == 0 ? QStringLiteral("jpg") : QStringLiteral("bmp");
    else if (kind == 2)
        extension = format == 1 ? QStringLiteral("avi") : QStringLiteral("h264");
    else
        return QString();
    const QString device = SafePart(deviceName);
    if (kind == 1) {
        if (localFile)
            return QStringLiteral("WndNo_%1CapTime_%2.%3").arg(window).arg(now, extension);
        return QStringLiteral("%1_%2_%3CapTime_%4.%5").arg(device).arg(channel + 1).arg(window).arg(now, extension);
    }
    if (localFile)
        return QStringLiteral("Local_WndNo_%1_StartTime_%2.%3").arg(window).arg(now, extension);
    return QStringLiteral("Net_%1_%2_%3_StartTime_%4.%5").arg(device).arg(channel + 1).arg(window).arg(now, extension);
}

QString DownloadName(int factory, const QString& deviceName, int channel, qint64 startUtc, bool picture)
{
    // Converted to local time, so the same record gets another name under another time zone.
    const QString start = QDateTime::fromSecsSinceEpoch(startUtc).toString(QStringLiteral("yyyyMMdd_hhmmss"));
    return QStringLiteral("%1_%2_%3_%4%5")
        .arg(factory, 2, 10, QChar(u'0'))
        .arg(SafePart(deviceName))
        .arg(channel + 1)
        .arg(start, picture ? QStringLiteral(".jpg") : QStringLiteral(".h264"));
}

QString UniqueName(const QString& folder, const QString& name, const QSet<QString>& taken)
{
    const QDir dir(folder);
    // Only tests and reserves nothing, so a caller making several names must add each to `taken`
    // before the next call.
    auto free = [&](const QString& candidate) { return !taken.contains(candidate) && !dir.exists(candidate); };
    if (free(name))
        return name;
    const QFileInfo info(name);
    // Splits at the last dot: "a.b.jpg" is retried as "a.b_1.jpg".
    const QString base = info.completeBaseName();
    const QString suffix = info.suffix().isEmpty() ? QString() : QStringLiteral(".") + info.suffix();
    for (int n = 1;; ++n) {
        const QString candidate = QStringLiteral("%1_%2%3").arg(base).arg(n).arg(suffix);
        if (free(candidate))
            return candidate;
    }
}

}  // namespace PlaybackNames
