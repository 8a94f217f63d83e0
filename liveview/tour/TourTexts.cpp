/*
 * Gives the tour pages their translations, warnings and operation-log lines, tells whether a task
 * is the running tour, and saves the monitor scheme with a way back. The running state comes from
 * the hub and the scheme from the data store, so nothing is kept here between calls.
 */
#include "liveview/tour/TourTexts.h"

#include "core/formats/monitorscheme/XMLMonitorScheme.h"
#include "core/hub/CRuntimeState.h"
#include "core/hub/ProcessCmd.h"
#include "core/lang/CInitLanguage.h"
#include "core/store/CDataManager.h"
#include "core/util/CClock.h"
#include "shell/widgets/CPromptService.h"

#include <QLoggingCategory>

#include <cstring>

Q_LOGGING_CATEGORY(lcTourScheme, "orvane.liveview.tour")

namespace TourTexts {

QString Tr(const char* key) { return CInitLanguage::Instance()->Translate(QString::fromUtf8(key)); }

void Warn(QWidget* parent, const char* key)
{
    CPromptService::Instance().Message(parent, QMessageBox::Warning, Tr("System.Prompt"), Tr(key), QMessageBox::Ok);
}

void LogOperation(const char* key, const QString& name)
{
    PROCESS_MSG m = PROCESS_MSG::Make(NOTICE_LOG_LINE, MSG_KIND_NOTICE);
    m.Set(MsgLogLine::LineKind, MsgLogLine::kOperationLine);
    m.Set(MsgLogLine::Time, static_cast<int32_t>(CClock::Current().UtcSeconds()));
    // The name is put into the brackets before the join, so a percent sign in the translated text
    // is not taken for a placeholder.
    QByteArray text = (Tr(key) + QStringLiteral("[%1]").arg(name)).toUtf8();
    m.SetText(std::string(text.constData(), static_cast<size_t>(text.size())));
    CRuntimeState::Instance()->PushMessage(m);
}

bool IsRunningTour(const char* taskName)
{
    CRuntimeState* hub = CRuntimeState::Instance();
    if (!hub->IsTourRunning() || !taskName)
        return false;
    const QByteArray running = hub->GetTourName().toUtf8();
    return !running.isEmpty() && running == QByteArray(taskName);
}

bool WriteScheme(QWidget* parent, const XMLMonitorScheme& before)
{
    XMLMonitorScheme* scheme = CDataManager::Instance()->GetMonitorScheme();
    const int result = scheme->SaveFile();
    if (result == 0)
        return true;
    qCWarning(lcTourScheme) << "MonitorScheme.xml could not be written:" << result << scheme->GetLastError();
    // The caller must have copied the scheme before its edit. The error text is logged first
    // because it is read from the same object that is refilled here.
    scheme->CopyFrom(before);
    Warn(parent, "Tip.The tours could not be saved!");
    return false;
}

}  // namespace TourTexts
