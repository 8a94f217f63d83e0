/*
 * Plays the operator in tests without waiting for input. A prompt is first appended to m_prompts,
 * then takes the oldest answer from the queue of its kind, or a fallback when that is empty. Menus
 * and dialogs go further: the chosen action is triggered, and the dialog is shown and handed to
 * the queued handler. Notices, tips, URLs and sounds have no queue. Constructor and destructor
 * swap the service in and out, so nested instances should end in reverse order.
 */
#include "shell/widgets/CScriptedPrompts.h"

#include <QAction>
#include <QDialog>
#include <QMenu>
#include <QPointer>

namespace {

struct ButtonNameEntry {
    QMessageBox::StandardButton button;
    const char* name;
};

// In QMessageBox's own order, so the recorded offer reads as the box would show it.
constexpr ButtonNameEntry kButtonNames[] = {
    {QMessageBox::Ok, "Ok"}, {QMessageBox::Save, "Save"}, {QMessageBox::SaveAll, "SaveAll"},
    {QMessageBox::Open, "Open"}, {QMessageBox::Yes, "Yes"}, {QMessageBox::YesToAll, "YesToAll"},
    {QMessageBox::No, "No"}, {QMessageBox::NoToAll, "NoToAll"}, {QMessageBox::Abort, "Abort"},
    {QMessageBox::Retry, "Retry"}, {QMessageBox::Ignore, "Ignore"}, {QMessageBox::Close, "Close"},
    {QMessageBox::Cancel, "Cancel"}, {QMessageBox::Discard, "Discard"}, {QMessageBox::Help, "Help"},
    {QMessageBox::Apply, "Apply"}, {QMessageBox::Reset, "Reset"},
    {QMessageBox::RestoreDefaults, "RestoreDefaults"}};

// Strips each '&', so "&Open" and "Open" compare equal; a doubled "&&" goes as well.
QString PlainText(const QString& text)
{
    QString plain = text;
    plain.remove(QLatin1Char('&'));
    return plain;
}

// Searches depth first in menu order and returns the first match. An entry that opens a sub-menu
// is only descended into, so its own text as an answer does not select it.
QAction* FindAction(const QMenu& menu, const QString& text)
{
    for (QAction* action : menu.actions()) {
        if (action->isSeparator())
            continue;
        if (QMenu* sub = action->menu()) {
            if (QAction* found = FindAction(*sub, text))
                return found;
            continue;
        }
        if (PlainText(action->text()) == PlainText(text))
            return action;
    }
    return nullptr;
}

// Walks the menu as FindAction does, so the recorded choices are the texts an answer can match;
// disabled entries are listed too.
void CollectTexts(const QMenu& menu, QStringList& texts)
{
    for (QAction* action : menu.actions()) {
        if (action->isSeparator())
            continue;
        if (QMenu* sub = action->menu())
            CollectTexts(*sub, texts);
        else
            texts << PlainText(action->text());
    }
}

} // namespace

// Installed() is read before Install replaces it. It gives nullptr when the real service answers,
// and handing that back to Install restores the real one.
CScriptedPrompts::CScriptedPrompts() : m_previous(CPromptService::Installed())
{
    CPromptService::Install(this);
}

CScriptedPrompts::~CScriptedPrompts()
{
    // A service installed over this one meanwhile stays in place.
    if (CPromptService::Installed() == this)
        CPromptService::Install(m_previous);
}

int CScriptedPrompts::Count(Kind kind) const
{
    int count = 0;
    for (const Prompt& prompt : m_prompts)
        count += prompt.kind == kind ? 1 : 0;
    return count;
}

CScriptedPrompts::Prompt CScriptedPrompts::Last(Kind kind) const
{
    for (auto it = m_prompts.crbegin(); it != m_prompts.crend(); ++it) {
        if (it->kind == kind)
            return *it;
    }
    return Prompt{kind, {}, {}, {}};
}

int CScriptedPrompts::UnusedAnswers() const
{
    return static_cast<int>(m_messages.size() + m_openFiles.size() + m_openFileLists.size() +
                            m_saveFiles.size() + m_dirs.size() + m_menus.size() + m_dialogs.size());
}

QMessageBox::StandardButton CScriptedPrompts::SafeButton(QMessageBox::StandardButtons buttons)
{
    // The answer that changes nothing: cancel before no before close; a message that only
    // informs has just its one button.
    static constexpr QMessageBox::StandardButton kOrder[] = {
        QMessageBox::Cancel, QMessageBox::No, QMessageBox::NoToAll, QMessageBox::Abort,
        QMessageBox::Close, QMessageBox::Ignore, QMessageBox::Discard, QMessageBox::Ok};
    // The first listed button on offer wins: Yes, No and Cancel give Cancel; Yes and No give No.
    for (QMessageBox::StandardButton button : kOrder) {
        if (buttons.testFlag(button))
            return button;
    }
    // No button at all counts as a plain Ok box. A set with none of the listed buttons, such as
    // Save and Yes, gives Cancel although it was not offered.
    return buttons == QMessageBox::NoButton ? QMessageBox::Ok : QMessageBox::Cancel;
}

QMessageBox::StandardButton CScriptedPrompts::Message(QWidget*, QMessageBox::Icon,
                                                      const QString& title, const QString& text,
                                                      QMessageBox::StandardButtons buttons,
                                                      QMessageBox::StandardButton)
{
    QStringList offered;
    for (const ButtonNameEntry& entry : kButtonNames) {
        if (buttons.testFlag(entry.button))
            offered << QString::fromLatin1(entry.name);
    }
    m_prompts.append({Kind::Message, title, text, offered});
    // A queued answer is returned as it stands, without a check that the box offered it.
    return Take(m_messages, SafeButton(buttons));
}

void CScriptedPrompts::Notice(QWidget*, QMessageBox::Icon, const QString& title, const QString& text)
{
    m_prompts.append({Kind::Notice, title, text, {QStringLiteral("Ok")}});
}

QString CScriptedPrompts::OpenFileName(QWidget*, const QString& caption, const QString& dir,
                                       const QString& filter)
{
    m_prompts.append({Kind::OpenFileName, caption, dir, {filter}});
    return Take(m_openFiles, QString());
}

QStringList CScriptedPrompts::OpenFileNames(QWidget*, const QString& caption, const QString& dir,
                                            const QString& filter)
{
    m_prompts.append({Kind::OpenFileNames, caption, dir, {filter}});
    return Take(m_openFileLists, QStringList());
}

QString CScriptedPrompts::SaveFileName(QWidget*, const QString& caption, const QString& dir,
                                       const QString& filter)
{
    m_prompts.append({Kind::SaveFileName, caption, dir, {filter}});
    return Take(m_saveFiles, QString());
}

QString CScriptedPrompts::ExistingDirectory(QWidget*, const QString& caption, const QString& dir)
{
    m_prompts.append({Kind::ExistingDirectory, caption, dir, {}});
    return Take(m_dirs, QString());
}

QAction* CScriptedPrompts::ExecMenu(QMenu& menu, const QPoint&)
{
    QStringList texts;
    CollectTexts(menu, texts);
    m_prompts.append({Kind::Menu, PlainText(menu.title()), QString(), texts});
    // The answer is used up even when it matches nothing or a disabled action; both count as no
    // choice.
    const QString wanted = Take(m_menus, QString());
    if (wanted.isEmpty())
        return nullptr;
    QAction* action = FindAction(menu, wanted);
    if (!action || !action->isEnabled())
        return nullptr;
    // A chosen entry fires as it does under QMenu::exec, before exec returns it.
    QPointer<QAction> guard(action);
    action->activate(QAction::Trigger);
    // A slot may have deleted the action; the guard then gives nullptr instead of a dangling
    // pointer.
    return guard.data();
}

// Runs the dialog with show() instead of exec(), so no nested event loop starts here. The result
// comes from the finished signal: a handler calling done(5) makes this return 5. Without a
// handler, or when the handler leaves the dialog open, reject() ends it.
int CScriptedPrompts::ExecDialog(QDialog& dialog)
{
    m_prompts.append({Kind::Dialog, dialog.windowTitle(),
                      QString::fromLatin1(dialog.metaObject()->className()), {}});
    int result = QDialog::Rejected;
    QPointer<QDialog> guard(&dialog);
    const auto connection = QObject::connect(&dialog, &QDialog::finished,
                                             [&result](int code) { result = code; });
    dialog.setResult(QDialog::Rejected);
    dialog.show();
    if (DialogHandler handler = Take(m_dialogs, DialogHandler()))
        handler(dialog);
    // The handler may have deleted the dialog, so from here on it is reached only through the
    // guard.
    if (guard && guard->isVisible())
        guard->reject();
    // The lambda writes to a local of this call, so it must be gone before the dialog can finish
    // again; a deleted dialog drops its connection itself.
    if (guard)
        QObject::disconnect(connection);
    return result;
}

void CScriptedPrompts::ShowTip(QWidget*, const QString& text)
{
    m_prompts.append({Kind::Tip, QString(), text, {}});
}

bool CScriptedPrompts::OpenUrl(const QUrl& url)
{
    m_prompts.append({Kind::Url, QString(), url.toString(), {}});
    return m_openUrlResult;
}

void CScriptedPrompts::PlaySound(const QString& file, bool loop)
{
    m_prompts.append({Kind::Sound, QString(), file, {loop ? QStringLiteral("loop") : QStringLiteral("once")}});
    // Holds just the latest sound, looping or not, until StopSound clears it.
    m_playing = file;
    m_loop = loop;
}

void CScriptedPrompts::StopSound()
{
    m_playing.clear();
    m_loop = false;
}
