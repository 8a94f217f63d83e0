#pragma once

#include <QDialog>
#include <QPoint>
#include <QString>

class CUserInfoXml;
struct FILE_PROBLEM;
class QComboBox;
class QLabel;
class QLineEdit;
class QToolButton;

// The operator login: the operator types or picks a name and a password; the dialog checks them
// against the operator's userinfo.xml in <User>/<name> and only then loads the operator's data
// into the store. The last name, the remember and auto-login choices and (when asked) the
// enciphered password are kept in <User>/Config.ini. With auto-login on it logs in without
// showing itself, and shows itself when that fails.
//
// An account file that is there but cannot be read, and a password key that cannot be read, are
// named as such (the operator exists, the password may be right). A stored password enciphered
// under the key this installation lost and renewed can no longer be read: a typed password (never
// a remembered one) is stored again under the new key only when the account's password check
// (CPasswordCheck, kept at every login and wherever the password is set) proves it the account's
// own. Any other stored password that does not decipher, or does not pass, refuses the login and
// leaves the account file as it is.
class LoginDialog : public QDialog {
    Q_OBJECT
public:
    // userDir: the ../User folder of the installation (DataRoot::userDir).
    explicit LoginDialog(const QString& userDir, QWidget* parent = nullptr);
    ~LoginDialog() override;

    // 1 when the operator is logged in, otherwise 0.
    int ExecLogin();

    // The application style sheet's rules for the dialog: its background picture, from the
    // installation's Resources folder beside the program folder.
    static QString ApplicationStyle(const QString& programDir);

    // For tests: the form's fields.
    QComboBox* UserCombo() const { return m_usrCombo; }
    QLineEdit* PasswordEdit() const { return m_PswEdit; }
    QToolButton* SaveButton() const { return m_SaveBtn; }
    QToolButton* AutoButton() const { return m_Autobtn; }
    QToolButton* OkButton() const { return m_OKBtn; }
    QLabel* SaveLabel() const { return m_lbSavePW; }
    QLabel* AutoLabel() const { return m_lbAuto; }

signals:
    // The dialog is about to show itself and wait for the operator (no automatic login, or it
    // failed).
    void sig_Asking();

public slots:
    void onOkClicked();
    void onCancelClicked();
    void onSaveClicked(bool checked);
    void onAutologinClicked(bool checked);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // True when the name and password match and the operator's data is loaded. `typed`: the
    // operator typed the password (not a remembered login).
    bool TryLogin(bool typed);
    // The account's password was stored under a lost key and the typed one passed its check:
    // it is stored again under the key in use. False when it cannot even be enciphered (the
    // login is refused).
    bool StoreRetypedPassword(CUserInfoXml& account, const QString& file, const QString& name, const QString& password);
    // A new check of the password just proved, written into the account file.
    void StorePasswordCheck(CUserInfoXml& account, const QString& file, const QString& name, const QByteArray& password);
    // Tells and logs why a password stored under a lost key is not taken: `wrong` when the
    // typed one fails the account's check, otherwise the account keeps none.
    void RefuseLostKeyPassword(const QString& name, bool wrong);
    // Tells and logs why a stored password that does not decipher refuses the login.
    void RefuseUnreadablePassword(const QString& name);
    void Warn(const char* key);
    void WarnText(const QString& text);
    // Logs the problem and shows it at once.
    void WarnFile(const FILE_PROBLEM& problem);
    QString ConfigPath() const;

    QString m_userDir;
    QLabel* m_lbTitle = nullptr;
    QLabel* m_lbUserName = nullptr;
    QComboBox* m_usrCombo = nullptr;
    QLabel* m_lbPassword = nullptr;
    QLineEdit* m_PswEdit = nullptr;
    QToolButton* m_SaveBtn = nullptr;
    QLabel* m_lbSavePW = nullptr;
    QToolButton* m_Autobtn = nullptr;
    QLabel* m_lbAuto = nullptr;
    QToolButton* m_OKBtn = nullptr;
    QToolButton* m_CancelBtn = nullptr;
    bool m_dragging = false;
    bool m_tellKeyLoss = false;
    // The remembered password: none, put into the password field, or one that does not read
    // under the installation's key.
    enum class Remembered { None, Readable, Unreadable };
    Remembered m_remembered = Remembered::None;  // this dialog renewed the lost key: the loss is told first
    QPoint m_windowPos;
    QPoint m_mousePos;
};
