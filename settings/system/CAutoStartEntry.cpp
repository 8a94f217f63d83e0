/*
 * Creates, replaces and deletes the per-user desktop entry that starts the program at log-in.
 * Exists, Write and Remove get the file's place from EntryPath, which works it out from the
 * environment on every call, so no path is kept between them. Write quotes the program path first
 * and touches the disk only when the result can stand in an Exec line.
 */
#include "settings/system/CAutoStartEntry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

QString AutostartFolder()
{
    // XDG_CONFIG_HOME when set and absolute, else ~/.config, as the autostart rules say.
    const QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    const QString base = !configHome.isEmpty() && QDir::isAbsolutePath(configHome)
                             ? configHome
                             : QDir::homePath() + QStringLiteral("/.config");
    return QDir::cleanPath(base + QStringLiteral("/autostart"));
}

// Covers the ASCII control characters, line breaks among them: a line break would end the Exec
// line and begin another key.
bool HasControlCharacters(const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return true;
    }
    return false;
}

}  // namespace

QString CAutoStartEntry::EntryPath()
{
    return AutostartFolder() + QLatin1Char('/') + QLatin1String(kEntryName) + QStringLiteral(".desktop");
}

bool CAutoStartEntry::Exists()
{
    return QFileInfo::exists(EntryPath());
}

QString CAutoStartEntry::QuoteExecArgument(const QString& argument)
{
    if (argument.isEmpty() || HasControlCharacters(argument))
        return QString();
    QString quoted;
    quoted.reserve(argument.size() + 8);
    for (const QChar c : argument) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        if (c == QLatin1Char('%'))
            quoted += QLatin1Char('%');  // a field code's literal percent sign
        quoted += c;
    }
    // The quotes go on after the loop, so they are not escaped themselves. For /opt/a$b the loop
    // gives /opt/a\$b, and the step below makes it "/opt/a\\$b"; a backslash in the path ends up
    // as four.
    quoted = QLatin1Char('"') + quoted + QLatin1Char('"');
    // The Exec value is a string value first: its backslashes are escaped once more.
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    return quoted;
}

bool CAutoStartEntry::Write(const QString& program, QString* error)
{
    // The session that reads the entry need not run in the current folder, so a relative path is
    // made absolute.
    const QString exec = QuoteExecArgument(QFileInfo(program).absoluteFilePath());
    if (program.isEmpty() || exec.isEmpty()) {
        if (error)
            *error = QStringLiteral("the program path cannot be written into a desktop entry");
        return false;
    }
    const QString folder = AutostartFolder();
    if (!QDir().mkpath(folder)) {
        if (error)
            *error = QStringLiteral("cannot create %1").arg(folder);
        return false;
    }
    // QSaveFile fills a temporary file and puts it in place only in commit, so an early return
    // leaves an older entry as it was.
    QSaveFile file(EntryPath());
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    const QString text = QStringLiteral("[Desktop Entry]\n"
                                        "Type=Application\n"
                                        "Name=Orvane3\n"
                                        "Exec=%1\n"
                                        "Terminal=false\n"
                                        "X-GNOME-Autostart-enabled=true\n")
                             .arg(exec);
    // The result needs no test here: QSaveFile remembers a failed write and commit then returns
    // false.
    file.write(text.toUtf8());
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

bool CAutoStartEntry::Remove(QString* error)
{
    QFile file(EntryPath());
    // exists follows a symbolic link and reports a dangling one as absent. The second test catches
    // that case, so the link itself is removed.
    if (!QFileInfo::exists(file.fileName()) && !QFileInfo(file.fileName()).isSymLink())
        return true;
    if (!file.remove()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}
