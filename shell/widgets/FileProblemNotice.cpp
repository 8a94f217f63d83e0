/*
 * Takes the collected file problems and shows them as one translated warning, either as a prompt
 * or as a notice.
 */
#include "shell/widgets/FileProblemNotice.h"

#include "core/lang/CInitLanguage.h"
#include "core/util/CFileProblems.h"
#include "shell/widgets/CPromptService.h"

bool TellFileProblems(QWidget* parent, bool waitForOk)
{
    const QList<FILE_PROBLEM> problems = CFileProblems::Instance().Take();
    // With no problems it returns before any message is built, so callers need no check of their
    // own.
    if (problems.isEmpty())
        return false;
    const QString title = CInitLanguage::Instance()->Translate(QStringLiteral("Tip.Files that could not be used"));
    const QString text = CFileProblems::Text(problems);
    if (waitForOk)
        CPromptService::Instance().Message(parent, QMessageBox::Warning, title, text, QMessageBox::Ok);
    else
        CPromptService::Instance().Notice(parent, QMessageBox::Warning, title, text);
    return true;
}
