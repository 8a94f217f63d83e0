#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <memory>

class CMainWidget;
class QWidget;

// Saves a picture of every tab of the main window, of each section of a tab's side tool box,
// of the live page's tours and of full screen with its title area brought back by the pointer,
// and of the main dialogs (login, alarm video, alarm notices, map, remote configuration) into
// a folder, one after the other, so that all pages can be looked at at once
// (Orvane3 --screenshots DIR). Pictures are PNG files named in the order they were taken.
//
// Threads: GUI thread only; each step runs from the event loop and lets the page settle for
// stepMs before its picture is taken.
class CScreenshotTour : public QObject {
    Q_OBJECT
public:
    CScreenshotTour(CMainWidget* main, const QString& folder, const QString& userDir, int stepMs,
                    QObject* parent = nullptr);
    ~CScreenshotTour() override;

    // Begins after the first page had settleMs to show its video.
    void Start(int settleMs);
    const QStringList& Saved() const { return m_saved; }
    const QStringList& Failed() const { return m_failed; }

signals:
    // Every step ran; ok when every picture was written.
    void finished(bool ok);

private:
    struct Step {
        QString name;
        // Brings the page or dialog up; returns what to take a picture of (null: skip).
        std::function<QWidget*()> show;
        // Puts it away again after the picture.
        std::function<void()> hide;
    };
    void RunNext();
    void Take(const Step& step, QWidget* target);
    void AddTabSteps(int tab);
    void AddSectionSteps(int tab);
    void AddMonitorSteps();
    void AddDialogSteps();
    QString FileName(const QString& name);

    QPointer<CMainWidget> m_main;
    QString m_folder;
    QString m_userDir;
    int m_stepMs = 0;
    int m_count = 0;
    std::deque<Step> m_steps;
    std::unique_ptr<QWidget> m_login;
    QStringList m_saved;
    QStringList m_failed;
};
