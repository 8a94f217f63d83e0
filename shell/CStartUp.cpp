#include "shell/CStartUp.h"

#include "core/cipher/CCipherKeyFile.h"
#include "core/lang/CInitLanguage.h"
#include "core/store/CDataManager.h"
#include "engine/ddns/CDdnsClient.h"
#include "engine/sdk/CSdkManager.h"
#include "panelux/CPanelux.h"
#include "settings/tvwall/CTVWall.h"
#include "settings/tvwall/CTVWallPage.h"
#include "shell/CMainWidget.h"
#include "shell/LoginDialog.h"
#include "shell/widgets/CPromptService.h"
#include "shell/widgets/FileProblemNotice.h"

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

CStartUp::~CStartUp()
{
    // The presenters must not call into a start-up that is gone.
    if (m_keeping)
        ShowWarningsAtOnce();
}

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
    KeepWarnings();
    CInitLanguage* language = CInitLanguage::Instance();
    language->ShowPendingWarning();
    CPanelux::SetLanguageFile(language->DisplayLanguageFile());

    LoginDialog login(m_root.userDir);
    // A person is there to read them, and the login may depend on them (a lost password key).
    QObject::connect(&login, &LoginDialog::sig_Asking, [this] { TellKept(nullptr, true); });
    if (login.ExecLogin() != 1)
        return false;
    if (!CDataManager::Instance()->GetLogDatabase()->IsOpen())
        m_kept.append({Tr("System.Prompt"), Tr("System.Database Error")});
    return true;
}

std::unique_ptr<CMainWidget> CStartUp::OpenMainWindow(CLanguageManage* notifier)
{
    // The adapters stand in the program's own folder.
    CSdkManager::Adopt(std::make_unique<CSdkManager>(m_root.programDir));
    auto main = std::make_unique<CMainWidget>(notifier);
    main->show();
    main->RestorePreview();
    // The wall is read only when its page first opens; damage to it is told now, with the rest.
    CTVWall::ReportDamage(CTVWallPage::wallFile());
    ShowWarningsAtOnce();
    TellKept(main.get(), false);
    return main;
}

void CStartUp::KeepWarnings()
{
    auto keep = [this](const QString& title, const QString& text) { m_kept.append({title, text}); };
    CInitLanguage::SetWarningPresenter(keep);
    CSdkManager::SetWarningPresenter(keep);
    m_keeping = true;
}

void CStartUp::ShowWarningsAtOnce()
{
    CInitLanguage::SetWarningPresenter(&ShowWarning);
    CSdkManager::SetWarningPresenter(&ShowWarning);
    m_keeping = false;
}

void CStartUp::TellKept(QWidget* parent, bool waitForOk)
{
    for (const KEPT_MESSAGE& message : std::exchange(m_kept, {})) {
        if (waitForOk)
            CPromptService::Instance().Message(parent, QMessageBox::Warning, message.title, message.text, QMessageBox::Ok);
        else
            CPromptService::Instance().Notice(parent, QMessageBox::Warning, message.title, message.text);
    }
    TellFileProblems(parent, waitForOk);
}
