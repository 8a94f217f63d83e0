#pragma once

#include "core/util/DataRoot.h"

#include <QList>
#include <QString>

#include <memory>

class CLanguageManage;
class CMainWidget;
class QWidget;

// The program's start-up once its folders are known, in the order the operator meets it: the
// password key and the language before anything shows, then the login, then the main window with
// the operator's window layout. What goes wrong on the way (files found damaged or unreadable,
// collected by CFileProblems; a missing language folder, a device adapter that does not load, a
// log database that does not open) is kept and told through the prompt service at the first
// place that suits it:
// - when the login dialog is about to ask a person, before it, so that they read first why a
//   remembered login or a password is gone;
// - otherwise beside the main window, without waiting for anyone: an automatic login starts the
//   station whole (devices, window layout, the backup program and its timed recording) while the
//   message stays there to be read. Closing the program or a termination signal closes it with
//   the other windows.
//
// The program entry runs it for real; tests run the same steps in their process, over a run
// tree of their own.
//
// GUI thread.
class CStartUp {
public:
    explicit CStartUp(DataRoot root);
    ~CStartUp();
    CStartUp(const CStartUp&) = delete;
    CStartUp& operator=(const CStartUp&) = delete;

    // Before the application object exists: the installation's password key (User/Config.ini),
    // the language it names, the stores' folders and the DDNS settings.
    void ReadSettings();
    // The application object runs: the login, by itself or typed by the operator. True once an
    // operator is logged in; false when the login was cancelled.
    bool LogIn();
    // The main window shown, the operator's layout restored and everything kept so far told
    // beside it.
    std::unique_ptr<CMainWidget> OpenMainWindow(CLanguageManage* notifier);

private:
    struct KEPT_MESSAGE {
        QString title;
        QString text;
    };
    // Warnings of the language service and the adapter registry wait here until told.
    void KeepWarnings();
    // From the main window on, they show where they arise.
    void ShowWarningsAtOnce();
    // Tells the kept messages and the file problems found so far, over `parent`'s window:
    // waiting for each OK (`waitForOk`), or beside it without waiting.
    void TellKept(QWidget* parent, bool waitForOk);

    DataRoot m_root;
    QList<KEPT_MESSAGE> m_kept;
    bool m_keeping = false;
};
