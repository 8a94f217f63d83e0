/*
 * Free and total space come from statvfs, asked about the nearest existing ancestor of the path
 * and scaled down to whole MiB or GiB. The minimum check builds on the free figure and keeps "too
 * little" apart from "cannot tell".
 */
#include "core/util/DiskSpace.h"

#include <QDir>
#include <QFileInfo>

#include <sys/statvfs.h>

namespace {

// statvfs needs an existing path; a recording folder may not exist yet.
QByteArray ExistingAncestor(const QString& path)
{
    QString p = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    while (!p.isEmpty() && !QFileInfo::exists(p)) {
        const QString parent = QFileInfo(p).path();
        // The root is its own parent, which ends the climb.
        if (parent == p)
            break;
        p = parent;
    }
    return QFile::encodeName(p);
}

}  // namespace

bool GetDiskSpace(unsigned* out, const char* path, int unit)
{
    if (out)
        *out = 0;
    if (!out || !path || !*path)
        return false;
    struct statvfs st {};
    if (statvfs(ExistingAncestor(QString::fromUtf8(path)).constData(), &st) != 0)
        return false;
    // statvfs counts blocks in f_frsize units. The product is formed in 64 bits before the shift:
    // 262144 blocks of 4096 bytes give exactly 1 GiB.
    const unsigned long long blockSize = st.f_frsize ? st.f_frsize : st.f_bsize;
    if (unit == 0)
        *out = static_cast<unsigned>((blockSize * st.f_blocks) >> 30);
    else if (unit == 1)
        *out = static_cast<unsigned>((blockSize * st.f_bfree) >> 20);
    return true;
}

int CheckDiskSpace(const QString& path, int minimumMb)
{
    unsigned freeMb = 0;
    if (!GetDiskSpace(&freeMb, path.toUtf8().constData(), 1))
        return -1;
    return freeMb > static_cast<unsigned>(minimumMb) ? 0 : -2;
}
