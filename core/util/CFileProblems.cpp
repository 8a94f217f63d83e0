/*
 * Records files the program could not use, writes each to the log in English and holds it until a
 * window fetches it to tell the operator. ReportUnusable judges a file, has a copy kept and passes
 * the problem to Report, which goes through Log and queues only what Log accepted as new. Take
 * empties that queue, and Text builds the operator's message from the stored codes. The queue and
 * the set of reported files share one mutex, which is not held while a log line is written.
 */
#include "core/util/CFileProblems.h"

#include "core/lang/CInitLanguage.h"
#include "core/log/CLogManager.h"

namespace {

QString Tr(const char* key)
{
    return CInitLanguage::Instance()->Translate(QString::fromUtf8(key));
}

QString KindText(FILE_KIND kind)
{
    // There is no default case, so a compiler with switch warnings on can point out a kind missing
    // here. The empty string below is for a value outside the enum.
    switch (kind) {
    case FILE_KIND::DeviceList: return Tr("Tip.The device list");
    case FILE_KIND::Account: return Tr("Tip.The operator account file");
    case FILE_KIND::OperatorList: return Tr("Tip.The operator list");
    case FILE_KIND::AdapterList: return Tr("Tip.The device adapter list");
    case FILE_KIND::PasswordKey: return Tr("Tip.The password key file");
    case FILE_KIND::OperatorSettings: return Tr("Tip.The operator settings file");
    case FILE_KIND::WindowLayout: return Tr("Tip.The window layout file");
    case FILE_KIND::Language: return Tr("Tip.The language file");
    case FILE_KIND::AlarmLinks: return Tr("Tip.The alarm linkage file");
    case FILE_KIND::Tours: return Tr("Tip.The tour file");
    case FILE_KIND::StoragePlans: return Tr("Tip.The storage plan file");
    case FILE_KIND::TvWall: return Tr("Tip.The TV wall file");
    case FILE_KIND::Maps: return Tr("Tip.The electronic map file");
    }
    return QString();
}

QString StateText(FILE_STATE state)
{
    // In these texts %1 takes the name from KindText and %2 the path. Text fills both, so a
    // translation has to keep both markers.
    switch (state) {
    case FILE_STATE::Missing: return Tr("Tip.%1 %2 cannot be found.");
    case FILE_STATE::Unreadable: return Tr("Tip.%1 %2 cannot be read.");
    case FILE_STATE::Empty: return Tr("Tip.%1 %2 is empty.");
    // A problem can reach Text with a sound check if its finder passed one straight to Report or
    // Log; the operator then reads "damaged", while the log says "not usable".
    case FILE_STATE::Sound:
    case FILE_STATE::Damaged: return Tr("Tip.%1 %2 is damaged.");
    }
    return QString();
}

QString OutcomeText(FILE_OUTCOME outcome)
{
    switch (outcome) {
    case FILE_OUTCOME::StartedWithout: return Tr("Tip.The program started without it.");
    case FILE_OUTCOME::NoAdapters:
        return Tr("Tip.The program started without device adapters: no device can be reached until the file is restored.");
    case FILE_OUTCOME::LoginRefused: return Tr("Tip.The operator cannot log in until the file is restored.");
    case FILE_OUTCOME::BuiltInTexts: return Tr("Tip.The program shows its built-in English texts instead.");
    case FILE_OUTCOME::DefaultSettings: return Tr("Tip.Settings that could not be read are back at their defaults.");
    case FILE_OUTCOME::LayoutNotRestored: return Tr("Tip.The window layout was not restored.");
    case FILE_OUTCOME::KeyLost:
        return Tr("Tip.Its password key is lost, so the passwords stored under it cannot be read any more. A new key was made: type your password to log in and it is stored again, and type the devices' passwords again in device management.");
    case FILE_OUTCOME::KeyUnreadable:
        return Tr("Tip.Without its password key no password can be checked or stored, so nobody can log in until the file can be read again.");
    case FILE_OUTCOME::ReadWhatItCould: return Tr("Tip.The program uses what it could read of it.");
    case FILE_OUTCOME::EmptyPage:
        return Tr("Tip.The program goes on without it: its page starts empty, and saving there writes a new file.");
    }
    return QString();
}

// The log's words: fixed English, whatever the operator's language.
const char* StateWord(FILE_STATE state)
{
    switch (state) {
    case FILE_STATE::Missing: return "missing";
    case FILE_STATE::Sound: return "not usable";
    case FILE_STATE::Unreadable: return "unreadable";
    case FILE_STATE::Empty: return "empty";
    case FILE_STATE::Damaged: return "damaged";
    }
    return "";
}

const char* OutcomeWord(FILE_OUTCOME outcome)
{
    switch (outcome) {
    case FILE_OUTCOME::StartedWithout: return "started without it";
    case FILE_OUTCOME::NoAdapters: return "started without device adapters";
    case FILE_OUTCOME::LoginRefused: return "login refused";
    case FILE_OUTCOME::BuiltInTexts: return "showing the built-in English texts";
    case FILE_OUTCOME::DefaultSettings: return "unreadable settings back at their defaults";
    case FILE_OUTCOME::LayoutNotRestored: return "window layout not restored";
    case FILE_OUTCOME::KeyLost: return "password key lost, a new key made; stored passwords must be typed again";
    case FILE_OUTCOME::KeyUnreadable: return "no password key: no password can be checked or stored";
    case FILE_OUTCOME::ReadWhatItCould: return "using what could be read";
    case FILE_OUTCOME::EmptyPage: return "its page starts empty";
    }
    return "";
}

}  // namespace

CFileProblems& CFileProblems::Instance()
{
    static CFileProblems problems;
    return problems;
}

bool CFileProblems::Log(const FILE_PROBLEM& problem)
{
    {
        // Looking up and inserting are one step under the lock, so of two threads reporting the
        // same file just one gets past. The block ends before the line is built and logged, which
        // keeps other threads from waiting on the log.
        std::lock_guard lock(m_mutex);
        // The key is path and kind, without state or outcome: a later report of the same pair is
        // dropped even if it found something else wrong, while the same path under another kind
        // counts as new.
        if (!m_reported.emplace(problem.path, static_cast<int>(problem.kind)).second)
            return false;
    }
    // Both values go in with one arg call, so a "%2" inside the path is not replaced. The later
    // pieces are filled separately and then appended for the same reason. An empty file may give
    // "file /x/data.xml is empty: started without it; the file was left as it is".
    QString line = QStringLiteral("file %1 is %2").arg(problem.path, QString::fromLatin1(StateWord(problem.check.state)));
    if (!problem.check.detail.isEmpty())
        line += QStringLiteral(" (%1)").arg(problem.check.detail);
    line += QStringLiteral(": %1").arg(QString::fromLatin1(OutcomeWord(problem.outcome)));
    line += problem.keptAs.isEmpty() ? QStringLiteral("; the file was left as it is")
                                     : QStringLiteral("; a copy is kept as %1").arg(problem.keptAs);
    // The line is an argument to "%s", not the format itself, because a path may contain percent
    // signs.
    ORVANE_LOG(LOG_SEVERE, "%s", line.toUtf8().constData());
    return true;
}

bool CFileProblems::Report(const FILE_PROBLEM& problem)
{
    // Log locks m_mutex itself and std::mutex is not recursive, so it has to run before the lock
    // below is taken.
    if (!Log(problem))
        return false;
    std::lock_guard lock(m_mutex);
    m_pending.append(problem);
    return true;
}

bool CFileProblems::ReportUnusable(FILE_KIND kind, const QString& path, FILE_CHECK check, int readResult,
                                   FILE_OUTCOME outcome)
{
    // A reader result other than 0 overrides a sound check: result 3 becomes Damaged with "not in
    // its format (read result 3)". A state the check already found wrong is kept, as it says more.
    if (check.state == FILE_STATE::Sound && readResult != 0)
        check = {FILE_STATE::Damaged, QStringLiteral("not in its format (read result %1)").arg(readResult)};
    if (!check.IsProblem())
        return false;
    // Kept before anything could write over it: the editors save whole files.
    Report({kind, path, check, outcome, KeepBrokenCopy(path)});
    // True even when Report dropped a repeat: the answer is about the file, not about whether a
    // message was queued.
    return true;
}

QList<FILE_PROBLEM> CFileProblems::Take()
{
    std::lock_guard lock(m_mutex);
    // Fetching and emptying happen under one lock, so each problem goes to a single caller.
    // m_reported is left alone, so a fetched problem is not queued again.
    return std::exchange(m_pending, {});
}

bool CFileProblems::HasReported(const QString& path) const
{
    std::lock_guard lock(m_mutex);
    // The kind is ignored here, and files passed to Log alone count too.
    for (const auto& [reported, kind] : m_reported) {
        if (reported == path)
            return true;
    }
    return false;
}

void CFileProblems::Clear()
{
    std::lock_guard lock(m_mutex);
    // Both go together: if m_reported stayed filled, the next start-up's reports would be refused
    // as repeats.
    m_pending.clear();
    m_reported.clear();
}

QString CFileProblems::Text(const FILE_PROBLEM& problem)
{
    QString text = StateText(problem.check.state).arg(KindText(problem.kind), problem.path);
    text += QLatin1Char('\n') + OutcomeText(problem.outcome);
    // A missing file has no content to copy or leave alone, so the closing sentence about that is
    // left out.
    if (problem.check.state == FILE_STATE::Missing)
        return text;
    text += QLatin1Char(' ');
    text += problem.keptAs.isEmpty() ? Tr("Tip.The file was left as it is.")
                                     : Tr("Tip.A copy of the file as it was found is kept as %1.").arg(problem.keptAs);
    return text;
}

QString CFileProblems::Text(const QList<FILE_PROBLEM>& problems)
{
    QStringList parts;
    for (const FILE_PROBLEM& problem : problems)
        parts << Text(problem);
    // A blank line separates the messages; an empty list gives an empty string.
    return parts.join(QStringLiteral("\n\n"));
}
