#pragma once

#include "core/util/DataRoot.h"

#include <QString>

#include <memory>

class CLanguageManage;
class CMainWidget;

// The program's start-up once its folders are known, in the order the operator meets it: the
// language before anything shows, then the login, then the main window with the operator's
// window layout.
//
// The program entry runs it for real; tests run the same steps in their process, over a run
// tree of their own.
//
// GUI thread.
class CStartUp {
public:
    explicit CStartUp(DataRoot root);

    // Before the application object exists: the language, the stores' folders and the DDNS
    // settings.
    void ReadSettings();
    // The application object runs: the warnings so far, then the login. True once an operator
    // is logged in; false when the login was cancelled.
    bool LogIn();
    // The main window shown and the operator's layout restored.
    std::unique_ptr<CMainWidget> OpenMainWindow(CLanguageManage* notifier);

private:
    DataRoot m_root;
};
