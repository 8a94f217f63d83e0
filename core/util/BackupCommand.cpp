/*
 * Translates command codes to control lines and back through one table indexed by the code, and
 * builds the path of the socket that takes those lines.
 */
#include "core/util/BackupCommand.h"

#include "core/util/PrivateFiles.h"

#include <array>

namespace {
// The backup program's own spellings: do not correct them.
constexpr std::array<const char*, 5> kLines = {
    "qprocess::start\n", "qprocess::pause\n", "qprocess::resum\n", "qprocess::quite\n", "qprocess::restart\n",
};
}

void BackupCommandText(int code, QString* line)
{
    if (!line || code < 0 || code >= static_cast<int>(kLines.size()))
        return;
    *line = QString::fromLatin1(kLines[code]);
}

void ParseBackupCommand(const QString& line, int* code)
{
    if (!code)
        return;
    // The index of the match is the code, so kLines must keep the order of BACKUP_COMMAND:
    // "qprocess::pause\n" at index 1 gives BACKUP_CMD_PAUSE.
    for (int i = 0; i < static_cast<int>(kLines.size()); ++i) {
        if (line == QLatin1String(kLines[i])) {
            *code = i;
            return;
        }
    }
}

QString BackupEndpoint(const QString& instance, qint64 ownerPid, QString* why)
{
    const QString folder = PrivateRuntimeFolder(why);
    if (folder.isEmpty())
        return QString();
    // Only plain characters from the instance name, and not many: socket paths are short.
    QString name;
    // Each other character becomes an underscore: "a b/1" gives "a_b_1". That includes '%', so the
    // second arg below finds no stray place marker.
    for (const QChar c : instance.left(48))
        name += (c.isLetterOrNumber() && c.unicode() < 128) || c == QLatin1Char('.') || c == QLatin1Char('-') ? c : QLatin1Char('_');
    return folder + QStringLiteral("/%1-%2.vaultry").arg(name).arg(ownerPid);
}
