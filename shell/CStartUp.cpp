#include "shell/CStartUp.h"

#include "core/cipher/CCipherKeyFile.h"
#include "core/lang/CInitLanguage.h"
#include "core/store/CDataManager.h"
#include "core/util/CFileProblems.h"
#include "engine/ddns/CDdnsClient.h"
#include "engine/sdk/CSdkManager.h"
#include "panelux/CPanelux.h"
#include "shell/CMainWidget.h"
#include "shell/LoginDialog.h"
#include "shell/widgets/CPromptService.h"

#include <utility>

namespace {

QString Tr(const char* key)
{
    return CInitLanguage::Instance()->Translate(QString::fromLatin1(key));
}

void ShowWarning(const QString& title, const QString& text)
{
    CPromptService::Instance().Message(nullptr, QMessageBox::Warning, title, text, QMessageBox::Ok);
}

}  // namespace

CStartUp::CStartUp(DataRoot root) : m_root(std::move(root)) {}

void CStartUp::ReadSettings()
{
    // The key file holds the language setting too: damage found there first lets the language
    // stand in with the built-in texts.
    CCipherKeyFile::Open(m_root.userDir);
    CInitLanguage* language = CInitLanguage::Instance();
    language->Init(m_root.programDir);
    language->LoadLanguage(CCipherKeyFile::Path(m_root.userDir));
    CDataManager::Instance()->SetProgramDir(m_root.storeProgramDir);
    CDdnsClient::Instance().LoadConfig(m_root.storeProgramDir);
}

bool CStartUp::LogIn()
{
    CInitLanguage::SetWarningPresenter(&ShowWarning);
    CSdkManager::SetWarningPresenter(&ShowWarning);
    CInitLanguage* language = CInitLanguage::Instance();
    language->ShowPendingWarning();
    CPanelux::SetLanguageFile(language->DisplayLanguageFile());
    ShowFileProblems(nullptr);

    LoginDialog login(m_root.userDir);
    if (login.ExecLogin() != 1)
        return false;
    if (!CDataManager::Instance()->GetLogDatabase()->IsOpen())
        ShowWarning(Tr("System.Prompt"), Tr("System.Database Error"));
    return true;
}

std::unique_ptr<CMainWidget> CStartUp::OpenMainWindow(CLanguageManage* notifier)
{
    // The adapters stand in the program's own folder.
    CSdkManager::Adopt(std::make_unique<CSdkManager>(m_root.programDir));
    auto main = std::make_unique<CMainWidget>(notifier);
    main->show();
    main->RestorePreview();
    ShowFileProblems(main.get());
    return main;
}

void CStartUp::ShowFileProblems(QWidget* parent)
{
    const QList<FILE_PROBLEM> problems = CFileProblems::Instance().Take();
    if (problems.isEmpty())
        return;
    CPromptService::Instance().Message(parent, QMessageBox::Warning, Tr("Tip.Files that could not be used"),
                                       CFileProblems::Text(problems), QMessageBox::Ok);
}
