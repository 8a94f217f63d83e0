#include "core/log/LogMessageRouting.h"

#include "core/log/CLogManager.h"

#include <QString>
#include <QtGlobal>

#include <cstring>

namespace {

// A message raised while the log manager itself is busy on this thread (its file handler uses
// Qt) is dropped rather than sent round again.
thread_local bool t_inHandler = false;

int LevelOf(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg: return LOG_FINE;
    case QtInfoMsg: return LOG_INFO;
    case QtWarningMsg: return LOG_WARNING;
    case QtCriticalMsg:
    case QtFatalMsg: return LOG_SEVERE;
    }
    return LOG_INFO;
}

void ToLog(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (t_inHandler)
        return;
    t_inHandler = true;
    QString text = message;
    if (context.category && std::strcmp(context.category, "default") != 0)
        text = QLatin1String(context.category) + QLatin1String(": ") + message;
    CLogManager::Instance()->LogText(LevelOf(type), context.file, context.line, text.toUtf8().constData());
    t_inHandler = false;
}

}  // namespace

void RouteMessagesToLog()
{
    qInstallMessageHandler(ToLog);
}

void RestoreConsoleMessages()
{
    qInstallMessageHandler(nullptr);
}
