#include "core/util/BackupCommand.h"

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
    for (int i = 0; i < static_cast<int>(kLines.size()); ++i) {
        if (line == QLatin1String(kLines[i])) {
            *code = i;
            return;
        }
    }
}
