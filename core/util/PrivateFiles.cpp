#include "core/util/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <mutex>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr mode_t kOthers = S_IRWXG | S_IRWXO;

std::atomic<int> g_personUmask{-1};
constexpr char kPersonUmaskVariable[] = "ORVANE_PERSON_UMASK";
std::mutex g_dataFolderMutex;
QString g_dataFolder;

// The absolute path with its links resolved as far as it exists; the rest as written.
QString Resolved(const QString& path)
{
    QString existing = QDir::cleanPath(QDir(path).absolutePath());
    QString rest;
    while (!QFileInfo::exists(existing)) {
        const QFileInfo info(existing);
        const QString parent = info.path();
        if (parent == existing)
            break;
        rest = rest.isEmpty() ? info.fileName() : info.fileName() + QLatin1Char('/') + rest;
        existing = parent;
    }
    QString canonical = QFileInfo(existing).canonicalFilePath();
    if (canonical.isEmpty())
        canonical = existing;
    if (rest.isEmpty())
        return canonical;
    return QDir::cleanPath(canonical + QLatin1Char('/') + rest);
}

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
    const mode_t started = ::umask(077);
    // A program this one starts (the backup program, itself again) inherits 077: it learns the
    // person's umask from the environment instead.
    int person = static_cast<int>(started);
    bool handed = false;
    const uint value = qEnvironmentVariable(kPersonUmaskVariable).toUInt(&handed, 8);
    if (handed && value <= 0777)
        person = static_cast<int>(value);
    int unknown = -1;
    // A second call would find 077: the first one's finding is the person's.
    if (g_personUmask.compare_exchange_strong(unknown, person))
        qputenv(kPersonUmaskVariable, QByteArray::number(person, 8).rightJustified(4, '0'));
}

mode_t PersonUmask()
{
    const int kept = g_personUmask.load();
    if (kept >= 0)
        return static_cast<mode_t>(kept);
    // Asking umask() means setting it, which another thread could see: the kernel reports it.
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
            if (line.startsWith("Umask:")) {
                bool ok = false;
                const uint value = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok)
                    return static_cast<mode_t>(value & 0777);
            }
        }
    }
    return 022;
}

void SetDataFolder(const QString& folder)
{
    const QString resolved = folder.isEmpty() ? QString() : Resolved(folder);
    std::lock_guard lock(g_dataFolderMutex);
    g_dataFolder = resolved;
}

bool IsInDataFolder(const QString& path)
{
    QString folder;
    {
        std::lock_guard lock(g_dataFolderMutex);
        folder = g_dataFolder;
    }
    if (folder.isEmpty() || path.isEmpty())
        return false;
    const QString resolved = Resolved(path);
    return resolved == folder || resolved.startsWith(folder == QLatin1String("/") ? folder : folder + QLatin1Char('/'));
}

bool MakeFolder(const QString& folder)
{
    if (folder.isEmpty())
        return false;
    const QString path = QDir::cleanPath(QDir(folder).absolutePath());
    if (QFileInfo(path).isDir())
        return true;
    const QString parent = QFileInfo(path).path();
    if (parent != path && !MakeFolder(parent))
        return false;
    const QByteArray name = QFile::encodeName(path);
    if (::mkdir(name.constData(), 0700) != 0)
        return errno == EEXIST && QFileInfo(path).isDir();
    if (IsInDataFolder(path))
        return true;
    const int fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return QFileInfo(path).isDir();
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_uid == ::getuid())
        ::fchmod(fd, 0777 & ~PersonUmask());
    ::close(fd);
    return true;
}

bool FollowPersonUmask(const QString& file)
{
    if (file.isEmpty())
        return false;
    // Judged by the folder the name stands in: a link there leads nowhere else.
    if (IsInDataFolder(QFileInfo(file).absolutePath()))
        return true;
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    const mode_t wanted = 0666 & ~PersonUmask();
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::getuid() && st.st_nlink == 1;
    if (ok && (st.st_mode & 07777) != wanted)
        ok = ::fchmod(fd, wanted) == 0;
    ::close(fd);
    return ok;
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
