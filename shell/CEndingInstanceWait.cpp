/*
 * Holds a start behind a modal box while a timer retries the handover to the earlier instance.
 * Each tick either leaves the box up or stores a result and closes it. The ticks need the dialog's
 * event loop, so the first try comes about 50 ms after the timer starts. A box closed any other
 * way counts as cancelled.
 */
#include "shell/CEndingInstanceWait.h"

#include "core/lang/CInitLanguage.h"
#include "shell/CSingleInstance.h"
#include "shell/widgets/CPromptService.h"

#include <QAbstractButton>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QTimer>

namespace {

// How often the window looks whether the earlier instance has ended.
constexpr int kPollMs = 50;
Q_LOGGING_CATEGORY(lcWait, "orvane.shell.instance")

QString Tr(const char* key)
{
    return CInitLanguage::Instance()->Translate(QString::fromLatin1(key));
}

}  // namespace

CEndingInstanceWait::Result CEndingInstanceWait::Run(CSingleInstance& instance, const QStringList& arguments,
                                                     const QDeadlineTimer& deadline)
{
    QMessageBox box(QMessageBox::Information, Tr("System.Prompt"),
                    Tr("System.The program is still ending. It opens as soon as it has ended."), QMessageBox::Cancel);
    box.setObjectName(QStringLiteral("EndingInstanceWait"));
    box.button(QMessageBox::Cancel)->setText(Tr("Common.Cancel"));
    // Set only by a tick that ends the wait; the dialog's own return value is ignored, so this
    // alone tells a cancel from a result.
    bool settled = false;
    Result result = Result::StillEnding;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &box, [&] {
        switch (instance.TryHandOver(arguments)) {
        case CSingleInstance::Outcome::Run:
            result = Result::Ended;
            break;
        case CSingleInstance::Outcome::HandedOver:
            result = Result::HandedOver;
            break;
        case CSingleInstance::Outcome::StillEnding:
            // Checked only after a failed try, so an end found past the deadline still counts.
            if (!deadline.hasExpired())
                return;
            qCWarning(lcWait) << "the earlier instance did not end within the wait";
            result = Result::StillEnding;
            break;
        }
        settled = true;
        poll.stop();
        box.accept();
    });
    poll.start(kPollMs);
    CPromptService::Instance().ExecDialog(box);
    poll.stop();
    return settled ? result : Result::Cancelled;
}
