/*
 * Short helpers that look up translated texts, show warning boxes with them and format times.
 */
#include "playback/dialog/PlaybackText.h"

#include "core/lang/CInitLanguage.h"
#include "shell/widgets/CPromptService.h"

#include <QDateTime>

QString PbTr(const char* key)
{
    return CInitLanguage::Instance()->Translate(QString::fromLatin1(key));
}

void PbWarn(QWidget* parent, const char* titleKey, const char* textKey)
{
    CPromptService::Instance().Message(parent, QMessageBox::Warning, PbTr(titleKey), PbTr(textKey), QMessageBox::Ok);
}

void PbWarnText(QWidget* parent, const char* titleKey, const QString& text)
{
    // Only the title is looked up as a key; the text is passed on as it is, which suits messages
    // composed at run time.
    CPromptService::Instance().Message(parent, QMessageBox::Warning, PbTr(titleKey), text, QMessageBox::Ok);
}

QString PbDateTime(qint64 utcSeconds)
{
    // The UTC seconds come out in the machine's local time.
    return QDateTime::fromSecsSinceEpoch(utcSeconds).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}
