#pragma once

#include <QString>

// Control lines of the backup program, one per command, each ending in a line feed.
enum BACKUP_COMMAND : int {
    BACKUP_CMD_START = 0,
    BACKUP_CMD_PAUSE = 1,
    BACKUP_CMD_RESUME = 2,
    BACKUP_CMD_QUIT = 3,
    BACKUP_CMD_RESTART = 4,
};

// How long the backup program gives its recordings to end, each file closed and indexed, when it
// is told to quit or ends on a termination signal. Whoever waits for its end waits longer.
inline constexpr int kBackupRecordingsEndMs = 15000;

// What the backup program puts before each of its own lines on its error output, so the operator
// program can tell them from the lines of the libraries it runs.
inline constexpr char kBackupMessagePrefix[] = "Vaultry3: ";

// Sets *line to the line of `code`; any other code leaves it unchanged.
void BackupCommandText(int code, QString* line);
// Sets *code to the command whose line equals `line` exactly (line feed included); any other
// text leaves it unchanged.
void ParseBackupCommand(const QString& line, int* code);

// Where the backup program of the operator program `ownerPid`, running as instance `instance`,
// takes its control lines: a local socket in this user's private runtime folder, named after
// both, so two operators on one machine, or two instances of one, each command their own and a
// backup program left behind by a program that died never holds the next one's name. Empty,
// with `why` set, when this user has no private folder for it.
QString BackupEndpoint(const QString& instance, qint64 ownerPid, QString* why = nullptr);
