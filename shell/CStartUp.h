#pragma once

#include "core/util/DataRoot.h"

#include <QString>

#include <memory>

class CLanguageManage;
class CMainWidget;
class QWidget;

// The program's start-up once its folders are known, in the order the operator meets it: the
// password key and the language before anything shows, then the login, then the main window with
// the operator's window layout. Files found damaged or unreadable on the way are collected
// (CFileProblems) and told through the prompt service as soon as something can carry them:
// those read before the login as the login begins, the operator's own and the device adapter
// list once the main window shows.
//
// The program entry runs it for real; tests run the same steps in their process, over a run
// tree of their own.
//
// GUI thread.
class CStartUp {
public:
    explicit CStartUp(DataRoot root);

    // Before the application object exists: the installation's password key (User/Config.ini),
    // the language it names, the stores' folders and the DDNS settings.
    void ReadSettings();
    // The application object runs: the warnings so far, then the login. True once an operator
    // is logged in; false when the login was cancelled.
    bool LogIn();
    // The main window shown, the operator's layout restored and the problems found meanwhile
    // told over it.
    std::unique_ptr<CMainWidget> OpenMainWindow(CLanguageManage* notifier);

    // Tells the collected file problems in one message over `parent`, if there are any.
    static void ShowFileProblems(QWidget* parent);

private:
    DataRoot m_root;
};
