/*
 * The folders are derived from the running executable's place and from the environment, and the
 * data and crash folders are created on the way when missing. A data root named in the environment
 * wins, then the folder above the program's, then the XDG data folder; the store's program folder
 * is settled last, from the root that was chosen.
 */
#include "core/util/DataRoot.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <climits>
#include <unistd.h>

namespace {

bool IsWritableDir(const QString& path)
{
    const QFileInfo info(path);
    return info.isDir() && info.isWritable() && ::access(QFile::encodeName(path).constData(), W_OK) == 0;
}

}  // namespace

QString ProgramDirectory(const char* argv0)
{
    char buffer[PATH_MAX];
    // readlink() writes no terminator, so one byte of the buffer is held back for it.
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n > 0) {
        buffer[n] = '\0';
        return QFileInfo(QFile::decodeName(buffer)).absolutePath();
    }
    return QFileInfo(QFile::decodeName(argv0 ? argv0 : ".")).absolutePath();
}

DataRoot ResolveDataRoot(const QString& programDir)
{
    DataRoot root;
    root.programDir = QDir::cleanPath(programDir);
    const QString forced = qEnvironmentVariable("ORVANE_DATA_ROOT");
    const QString beside = QDir::cleanPath(root.programDir + QStringLiteral("/.."));
    const QString besideUser = beside + QStringLiteral("/User");
    if (!forced.isEmpty()) {
        root.dataRoot = QDir::cleanPath(QDir(forced).absolutePath());
    } else if (IsWritableDir(besideUser) || (!QFileInfo::exists(besideUser) && IsWritableDir(beside))) {
        // A User folder that exists but cannot be written rules this place out even when its
        // parent is writable. The parent's rights count only while User is missing, because it
        // must then be created there.
        root.dataRoot = beside;
    } else {
        QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        if (data.isEmpty())
            data = QDir::homePath() + QStringLiteral("/.local/share");
        root.dataRoot = QDir::cleanPath(data + QStringLiteral("/Orvane3"));
        root.inXdg = true;
    }
    root.userDir = root.dataRoot + QStringLiteral("/User");
    QDir().mkpath(root.userDir);
    // The paths are compared, not the branch taken: an ORVANE_DATA_ROOT that names the folder
    // above the program also keeps the real program folder.
    if (root.dataRoot == beside) {
        root.storeProgramDir = root.programDir;
    } else {
        // The store finds ../User from "its program folder"; an empty bin/ beside User/ gives it one.
        root.storeProgramDir = root.dataRoot + QStringLiteral("/bin");
        QDir().mkpath(root.storeProgramDir);
    }
    return root;
}

QString CrashReportFolder()
{
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    // A relative value is treated as unset, so the folder does not depend on the working
    // directory.
    if (state.isEmpty() || !QDir::isAbsolutePath(state))
        state = QDir::homePath() + QStringLiteral("/.local/state");
    const QString folder = QDir::cleanPath(state + QStringLiteral("/Orvane3"));
    QDir().mkpath(folder);
    return folder;
}
