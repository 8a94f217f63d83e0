#pragma once

#include "shell/widgets/CPromptService.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <deque>
#include <functional>

// The prompt service of tests: answers every prompt at once from queues the test fills, one
// queue per kind, and records every prompt asked. A prompt without a queued answer gets the safe
// default (Cancel, No, an empty name, no menu action, a rejected dialog) and never blocks. A
// notice is recorded (its one answer, "Ok", as the offer) and shows nothing.
// Installs itself for its lifetime and restores the service installed before it.
class CScriptedPrompts : public CPromptService {
public:
    enum class Kind { Message, Notice, OpenFileName, OpenFileNames, SaveFileName, ExistingDirectory, Menu,
                      Dialog, Tip, Url, Sound };

    struct Prompt {
        Kind kind;
        QString title;   // window title, caption, menu title, dialog title; empty for tips
        QString text;    // message text, start folder, dialog class name, tip text, URL, file
        QStringList choices; // the buttons' answers offered, menu actions' texts, file filter
    };

    // Fills a dialog run through ExecDialog as a person would, then accepts or rejects it
    // (accept(), reject(), done(n)); a dialog still open afterwards is rejected.
    using DialogHandler = std::function<void(QDialog&)>;

    CScriptedPrompts();
    ~CScriptedPrompts() override;

    void AnswerMessage(QMessageBox::StandardButton button) { m_messages.push_back(button); }
    void AnswerOpenFileName(const QString& file) { m_openFiles.push_back(file); }
    void AnswerOpenFileNames(const QStringList& files) { m_openFileLists.push_back(files); }
    void AnswerSaveFileName(const QString& file) { m_saveFiles.push_back(file); }
    void AnswerExistingDirectory(const QString& dir) { m_dirs.push_back(dir); }
    // Picks the action with this text (ignoring '&' marks, searching sub-menus); it is
    // triggered as a click would trigger it. An empty text closes the menu without a choice.
    void AnswerMenu(const QString& actionText) { m_menus.push_back(actionText); }
    void AnswerDialog(DialogHandler handler) { m_dialogs.push_back(std::move(handler)); }
    // What OpenUrl reports (false: no opener took it).
    void SetOpenUrlResult(bool opened) { m_openUrlResult = opened; }

    const QList<Prompt>& Prompts() const { return m_prompts; }
    int Count(Kind kind) const;
    // The last prompt of that kind; a default Prompt with an empty title when none was asked.
    Prompt Last(Kind kind) const;
    void ClearPrompts() { m_prompts.clear(); }
    // Answers queued but never asked for.
    int UnusedAnswers() const;

    QString PlayingSound() const { return m_playing; }
    bool PlayingLoops() const { return m_loop; }

    QMessageBox::StandardButton Message(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                        const QString& text, QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton defaultButton) override;
    void Notice(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text) override;
    QString OpenFileName(QWidget* parent, const QString& caption, const QString& dir,
                         const QString& filter) override;
    QStringList OpenFileNames(QWidget* parent, const QString& caption, const QString& dir,
                              const QString& filter) override;
    QString SaveFileName(QWidget* parent, const QString& caption, const QString& dir,
                         const QString& filter) override;
    QString ExistingDirectory(QWidget* parent, const QString& caption, const QString& dir) override;
    QAction* ExecMenu(QMenu& menu, const QPoint& globalPos) override;
    int ExecDialog(QDialog& dialog) override;
    void ShowTip(QWidget* anchor, const QString& text) override;
    bool OpenUrl(const QUrl& url) override;
    void PlaySound(const QString& file, bool loop) override;
    void StopSound() override;

    // The safe answer to a message offering these buttons.
    static QMessageBox::StandardButton SafeButton(QMessageBox::StandardButtons buttons);

private:
    template <typename T>
    static T Take(std::deque<T>& queue, T fallback)
    {
        if (queue.empty())
            return fallback;
        T value = std::move(queue.front());
        queue.pop_front();
        return value;
    }

    CPromptService* m_previous = nullptr;
    QList<Prompt> m_prompts;
    std::deque<QMessageBox::StandardButton> m_messages;
    std::deque<QString> m_openFiles;
    std::deque<QStringList> m_openFileLists;
    std::deque<QString> m_saveFiles;
    std::deque<QString> m_dirs;
    std::deque<QString> m_menus;
    std::deque<DialogHandler> m_dialogs;
    bool m_openUrlResult = false;
    QString m_playing;
    bool m_loop = false;
};
