#pragma once

#include <QMessageBox>
#include <QString>

class CPlayWndInfo;
class QMenu;
class QAction;
class QPoint;
class QUrl;
class QWidget;

// What the live page asks of the rest of the program: live commands for the engine and the
// operator's answers to its questions. The page calls only these, so the commands follow the
// live handle's rules in one place and every modal question can be answered by a test.
//
// Commands are sent through CCommandBus (the main window's sender once installed); questions,
// menus and the URL opener go through CPromptService, so a test answers them.
//
// Threads: GUI thread.
class CLiveActions {
public:
    // ---- Live commands ------------------------------------------------------------------
    static void LoginDevice(int deviceId);
    // Closes every window of a logged-in device and logs it out (the logout follows the
    // close reply); a talk with the device stops too.
    static void LogoutDevice(int deviceId);
    // Closes the channel in every live and alarm window that shows it.
    static void StopRealPlay(int deviceId, int channel);
    static void StartRealPlay(int deviceId, int channel, int stream, int window, int source, bool check);
    static void StopWindow(int window);
    static void StartLocalRecord(int window);
    static void StopLocalRecord(int window);
    // False when the window does not play.
    static bool CapturePicture(int window, const QString& fileName, int pictureType);
    static void OpenSound(int window);
    static void QueryVolume(int window);
    static void PtzControl(int code, int stop);
    static void StartTalk(int deviceId, int value);
    static void StopTalk(int deviceId);
    static void StopAllSound();
    static void SyncTime(int deviceId);
    static void RefreshChannelNames(int deviceId);

    // ---- Prompts, through the program's prompt service -----------------------------------
    // A warning with one translated "OK" button.
    static void Warn(QWidget* parent, const QString& textKey);
    // A warning with translated "OK" (default) and "Cancel"; true on "OK".
    static bool Confirm(QWidget* parent, const QString& textKey);
    static QAction* ExecMenu(QMenu& menu, const QPoint& globalPos);
    static bool OpenUrl(const QUrl& url);

    static QString Tr(const char* key);
};
