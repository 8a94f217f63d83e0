// What the backup program wrote to its log in a data folder.
#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

// All of its log files under `dataRoot`, one after another.
inline QString BackupProgramLog(const QString& dataRoot)
{
    QString text;
    for (const QFileInfo& f :
         QDir(dataRoot + QStringLiteral("/log")).entryInfoList({QStringLiteral("Vaultry3*.log")}, QDir::Files)) {
        QFile file(f.filePath());
        if (file.open(QIODevice::ReadOnly))
            text += QString::fromUtf8(file.readAll());
    }
    return text;
}
