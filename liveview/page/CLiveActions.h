#pragma once

#include <QMessageBox>
#include <QString>

class CPlayWndInfo;
class QMenu;
class QAction;
class QPoint;
class QUrl;
class QWidget;

// The live page's questions to the operator and the two commands no handle builds. Questions,
// menus and the URL opener go through CPromptService, so a test answers them; the commands go
// through CCommandBus. Live commands themselves go through CRealPlayHandle.
//
// Threads: GUI thread.
class CLiveActions {
public:
    // ---- Commands the live handle does not build ---------------------------------------
    static void StopAllSound();
    static void SyncTime(int deviceId);

    // ---- Prompts, through the program's prompt service -----------------------------------
    // A warning with one translated "OK" button.
    static void Warn(QWidget* parent, const QString& textKey);
    // A warning with translated "OK" (default) and "Cancel"; true on "OK".
    static bool Confirm(QWidget* parent, const QString& textKey);
    // The questions before a window gives up what it shows: its turn in a running tour, or a
    // local recording. True when the operator goes on.
    static bool ConfirmLeaveTour(QWidget* parent);
    static bool ConfirmStopRecording(QWidget* parent);
    static QAction* ExecMenu(QMenu& menu, const QPoint& globalPos);
    static bool OpenUrl(const QUrl& url);

    static QString Tr(const char* key);
};
