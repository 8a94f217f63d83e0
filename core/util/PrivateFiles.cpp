#include "core/util/PrivateFiles.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr mode_t kOthers = S_IRWXG | S_IRWXO;

// Walks below an open folder by descriptor, so a folder swapped for a link while we walk leads
// nowhere else.
int TightenBelow(int dirFd, int depth)
{
    // Deeper than any tree the program writes: a bound, not a limit anyone reaches.
    if (depth > 64)
        return 0;
    const int listFd = ::dup(dirFd);
    if (listFd < 0)
        return 0;
    DIR* dir = ::fdopendir(listFd);
    if (!dir) {
        ::close(listFd);
        return 0;
    }
    int changed = 0;
    while (const dirent* entry = ::readdir(dir)) {
        if (!std::strcmp(entry->d_name, ".") || !std::strcmp(entry->d_name, ".."))
            continue;
        struct stat st {};
        if (::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISLNK(st.st_mode) ||
            st.st_uid != ::getuid())
            continue;
        if (S_ISDIR(st.st_mode)) {
            const int child = ::openat(dirFd, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child < 0)
                continue;
            if ((st.st_mode & kOthers) && ::fchmod(child, st.st_mode & 07700) == 0)
                ++changed;
            changed += TightenBelow(child, depth + 1);
            ::close(child);
        } else if (S_ISREG(st.st_mode) && (st.st_mode & kOthers)) {
            changed += ::fchmodat(dirFd, entry->d_name, st.st_mode & 07700, 0) == 0;
        }
    }
    ::closedir(dir);
    return changed;
}

// Creates `path` 0700 when missing (its parent must exist) and checks it is private to us; a
// folder of ours that is open to others is closed first.
bool MakePrivateFolder(const QString& path, QString* why)
{
    const QByteArray name = QFile::encodeName(path);
    if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST) {
        *why = QStringLiteral("cannot create %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    struct stat st {};
    if (::lstat(name.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) {
        *why = QStringLiteral("%1 is not a folder of this user").arg(path);
        return false;
    }
    if ((st.st_mode & kOthers) && ::chmod(name.constData(), 0700) != 0) {
        *why = QStringLiteral("%1 is open to other users").arg(path);
        return false;
    }
    return IsPrivateFolder(path);
}

}  // namespace

void KeepNewFilesPrivate()
{
    ::umask(077);
}

int TightenTree(const QString& folder)
{
    const QByteArray name = QFile::encodeName(folder);
    const int fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return 0;
    int changed = 0;
    struct stat st {};
    // Below a folder others cannot enter nothing is theirs to reach, so only a folder found open
    // (an older version's) is walked: later starts cost one look, however many recordings lie below.
    if (::fstat(fd, &st) == 0 && st.st_uid == ::getuid() && (st.st_mode & kOthers)) {
        if (::fchmod(fd, st.st_mode & 07700) == 0)
            ++changed;
        changed += TightenBelow(fd, 0);
    }
    ::close(fd);
    return changed;
}

bool IsPrivateFolder(const QString& path)
{
    struct stat st {};
    return !path.isEmpty() && ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
           st.st_uid == ::getuid() && (st.st_mode & kOthers) == 0;
}

QString PrivateRuntimeFolder(QString* why)
{
    QString reason;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && IsPrivateFolder(runtime)) {
        const QString folder = QDir::cleanPath(runtime) + QStringLiteral("/Orvane3");
        if (MakePrivateFolder(folder, &reason))
            return folder;
    }
    const QString folder = QDir::cleanPath(QDir::tempPath()) + QStringLiteral("/orvane3-%1").arg(::getuid());
    if (MakePrivateFolder(folder, &reason))
        return folder;
    if (why)
        *why = reason;
    return QString();
}
