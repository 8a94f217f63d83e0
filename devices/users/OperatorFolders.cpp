/*
 * Turns operator names into folders below User, finds what already occupies a name, and deletes an
 * operator's folder. Every path made from a name goes through FolderName, which lower-cases and
 * validates it, and through UserRoot. An empty string from these two stops the callers before they
 * touch the disk.
 */
#include "devices/users/OperatorFolders.h"

#include "core/store/CDataManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcOperatorFolders, "orvane.devices.operators")

namespace {

// Removes what is inside dir without following any link: a link is unlinked, a folder emptied
// and removed, a file removed. False when something stayed.
bool RemoveContents(const QString& dir)
{
    bool ok = true;
    const QFileInfoList entries =
        QDir(dir).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        const QString path = entry.absoluteFilePath();
        // The link test is needed because isDir() follows links: a link to a folder would
        // otherwise be entered and its target emptied.
        if (entry.isSymLink() || !entry.isDir()) {
            if (!QFile::remove(path)) {
                qCWarning(lcOperatorFolders) << "could not remove" << path;
                ok = false;
            }
        } else if (!RemoveContents(path) || !QDir().rmdir(path)) {
            qCWarning(lcOperatorFolders) << "could not remove folder" << path;
            ok = false;
        }
    }
    return ok;
}

}  // namespace

namespace OperatorFolders {

QString UserRoot()
{
    QDir user(CDataManager::Instance()->ProgramDir());
    if (!user.cd(QStringLiteral("../User")))
        return QString();
    // Links and ".." are resolved here because RemoveOperatorFolder compares this text with
    // another canonical path.
    return user.canonicalPath();
}

QString FolderName(const QString& name)
{
    const QString lower = name.toLower();
    // "Anna" and "ANNA" both give "anna", so they share one folder.
    return CDataManager::IsValidOperatorName(lower) ? lower : QString();
}

QString FolderOf(const QString& name)
{
    const QString root = UserRoot();
    const QString folder = FolderName(name);
    if (root.isEmpty() || folder.isEmpty())
        return QString();
    return root + QLatin1Char('/') + folder;
}

QString TakenFolder(const QString& name)
{
    const QString root = UserRoot();
    const QString folder = FolderName(name);
    if (root.isEmpty() || folder.isEmpty())
        return QString();
    const QDir user(root);
    // The exact name first, so that the message names the folder login would open.
    QStringList candidates{folder};
    const QStringList entries =
        user.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    // On a case-sensitive file system "BOB" can exist beside "bob"; it is added as a further
    // candidate.
    for (const QString& entry : entries) {
        if (entry != folder && entry.compare(folder, Qt::CaseInsensitive) == 0)
            candidates.append(entry);
    }
    for (const QString& entry : candidates) {
        const QFileInfo info(user.filePath(entry));
        // A link counts even when its target is gone. A plain file does not; FileInPlace reports
        // that.
        if (info.isSymLink() || info.isDir())
            return info.filePath();
    }
    return QString();
}

TAKEN_KIND KindOfTaken(const QString& path)
{
    const QFileInfo info(path);
    // isDir() follows links, so a link to a folder is also reported as Folder.
    if (!info.isSymLink() || info.isDir())
        return TAKEN_KIND::Folder;
    return info.exists() ? TAKEN_KIND::LinkToFile : TAKEN_KIND::BrokenLink;
}

QString FileInPlace(const QString& name)
{
    const QString path = FolderOf(name);
    if (path.isEmpty())
        return QString();
    const QFileInfo info(path);
    return info.exists() && !info.isDir() && !info.isSymLink() ? info.filePath() : QString();
}

bool RemoveOperatorFolder(const QString& name)
{
    const QString root = UserRoot();
    const QString path = FolderOf(name);
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    // Tested before exists(), which is false for a broken link and would make the link pass for a
    // folder already gone.
    if (info.isSymLink()) {
        qCWarning(lcOperatorFolders) << "refused to remove an operator folder that is a link:" << path;
        return false;
    }
    if (!info.exists())
        return true;
    // The folder's real parent must be User itself, not merely some folder below it.
    if (!info.isDir() || QFileInfo(info.canonicalFilePath()).absolutePath() != root) {
        qCWarning(lcOperatorFolders) << "refused to remove an operator folder outside User:" << path;
        return false;
    }
    // rmdir removes only an empty folder, so the contents go first. On failure part of them may
    // already be deleted.
    const bool ok = RemoveContents(path) && QDir().rmdir(path);
    if (!ok)
        qCWarning(lcOperatorFolders) << "the operator folder was not removed completely:" << path;
    return ok;
}

}  // namespace OperatorFolders
