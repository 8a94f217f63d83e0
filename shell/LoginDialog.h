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
// under the key this installation lost and renewed cannot be told right or wrong: the first one
// the operator types (never a remembered one) is stored in its place. Any other stored password
// that does not decipher refuses the login and leaves the account file as it is.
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
    // The account's password was stored under a lost key: the typed one is stored instead.
    // False when it cannot even be enciphered (the login is refused).
    bool StoreRetypedPassword(CUserInfoXml& account, const QString& file, const QString& name, const QString& password);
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
    bool m_tellKeyLoss = false;  // this dialog renewed the lost key: the loss is told first
    QPoint m_windowPos;
    QPoint m_mousePos;
};
