#pragma once

#include <QMessageBox>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

class QAction;
class QDialog;
class QMenu;
class QPoint;
class QSoundEffect;
class QUrl;
class QWidget;

// Every modal prompt of the program goes through here: message boxes, file and folder dialogs,
// context menus run with exec, our own modal dialogs, the tip pop-up, the desktop's URL opener
// and alarm sounds; and the messages that wait beside a window without holding anything back.
// The base class does the real thing through Qt; tests install a stand-in (CScriptedPrompts)
// that answers without blocking, so pages run headless.
//
// Threads: GUI thread only (Instance and Install too).
class CPromptService {
public:
    // The installed service, else the real one.
    static CPromptService& Instance();
    // Installs a service the caller keeps alive; nullptr restores the real one.
    static void Install(CPromptService* service);
    // The installed service or nullptr when the real one answers.
    static CPromptService* Installed();

    CPromptService();
    virtual ~CPromptService();
    CPromptService(const CPromptService&) = delete;
    CPromptService& operator=(const CPromptService&) = delete;

    virtual QMessageBox::StandardButton Message(QWidget* parent, QMessageBox::Icon icon,
                                                const QString& title, const QString& text,
                                                QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                                QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
    // A message that waits for nobody: it shows over `parent`'s window at once and the caller
    // goes on. It stays until the operator reads it and presses OK, or until the program closes
    // its windows (a close, a termination signal), which then need not wait for it.
    virtual void Notice(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text);

    virtual QString OpenFileName(QWidget* parent, const QString& caption, const QString& dir,
                                 const QString& filter);
    virtual QStringList OpenFileNames(QWidget* parent, const QString& caption, const QString& dir,
                                      const QString& filter);
    virtual QString SaveFileName(QWidget* parent, const QString& caption, const QString& dir,
                                 const QString& filter);
    virtual QString ExistingDirectory(QWidget* parent, const QString& caption, const QString& dir);

    // Runs the menu at the global position; the chosen action or nullptr.
    virtual QAction* ExecMenu(QMenu& menu, const QPoint& globalPos);
    // Runs one of our dialogs modally; QDialog::Accepted, QDialog::Rejected or the dialog's
    // own done() code.
    virtual int ExecDialog(QDialog& dialog);

    // The tip pop-up that rises at the bottom right of the desktop; owned by the anchor's
    // window, it closes itself through its close button.
    virtual void ShowTip(QWidget* anchor, const QString& text);
    // Hands the address to the desktop's opener; false when none took it.
    virtual bool OpenUrl(const QUrl& url);
    // Plays a sound file once or looping; silent without an audio device. A sound played once
    // plays to its end beside any other (two alarms are both heard); a looping one replaces the
    // looping one before it. StopSound stops them all.
    virtual void PlaySound(const QString& file, bool loop);
    virtual void StopSound();

private:
    // Owned by the application object, so they never outlive the audio back end; the real
    // service itself lives until the program's static objects go. A sound played once goes
    // when it ends or fails.
    QPointer<QSoundEffect> m_sound;
    QList<QPointer<QSoundEffect>> m_onceSounds;
};
