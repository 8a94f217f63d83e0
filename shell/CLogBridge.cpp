#include "shell/CLogBridge.h"

#include "core/log/CLogManager.h"
#include "core/log/LogRecord.h"

#include <QString>
#include <QtGlobal>

namespace {

void ToLog(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    int level = LOG_INFO;
    switch (type) {
    case QtDebugMsg: level = LOG_FINE; break;
    case QtInfoMsg: level = LOG_INFO; break;
    case QtWarningMsg: level = LOG_WARNING; break;
    case QtCriticalMsg:
    case QtFatalMsg: level = LOG_SEVERE; break;
    }
    QByteArray line;
    if (context.category && qstrcmp(context.category, "default") != 0)
        line = QByteArray(context.category) + ": ";
    line += text.toUtf8();
    CLogManager::Instance()->LogText(level, context.file ? context.file : "qt", context.line, line.constData());
}

}  // namespace

void CLogBridge::Install()
{
    qInstallMessageHandler(&ToLog);
}
