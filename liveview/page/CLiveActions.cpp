/*
 * Gives the live page its operator questions and two commands as thin static calls. Each prompt
 * ends in Ask, which translates the text and title and shows the box through CPromptService; menus
 * and links use the same service directly, and time synchronisation goes to CConfigureHandle.
 */
#include "liveview/page/CLiveActions.h"

#include "core/hub/ProcessCmd.h"
#include "core/lang/CInitLanguage.h"
#include "engine/decode/CDecodeChannelManage.h"
#include "engine/router/CCommandBus.h"
#include "liveview/handles/CConfigureHandle.h"
#include "shell/widgets/CPromptService.h"

#include <QUrl>

void CLiveActions::StopAllSound()
{
    StopAllPlaySound();
}

void CLiveActions::SyncTime(int deviceId)
{
    CConfigureHandle::Instance()->SyncDeviceTime(deviceId, true);
}

// ---- Prompts ----------------------------------------------------------------------------------

QString CLiveActions::Tr(const char* key)
{
    return CInitLanguage::Instance()->Translate(QString::fromUtf8(key));
}

namespace {
// Takes a language key, not finished text: title and text are translated here, so a caller that
// translates first would have its text looked up twice. OK is the default button, also where
// Cancel is offered.
QMessageBox::StandardButton Ask(QWidget* parent, const QString& textKey, QMessageBox::StandardButtons buttons)
{
    return CPromptService::Instance().Message(parent, QMessageBox::Warning, CLiveActions::Tr("System.Prompt"),
                                              CInitLanguage::Instance()->Translate(textKey), buttons, QMessageBox::Ok);
}
}  // namespace

void CLiveActions::Warn(QWidget* parent, const QString& textKey)
{
    Ask(parent, textKey, QMessageBox::Ok);
}

bool CLiveActions::Confirm(QWidget* parent, const QString& textKey)
{
    // Only an explicit OK counts as consent; any other answer gives false, so callers can drop the
    // operation on false.
    return Ask(parent, textKey, QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
}

bool CLiveActions::ConfirmLeaveTour(QWidget* parent)
{
    return Confirm(parent, QStringLiteral("Tip.The window is polling now,the operation will stop polling until you close the window again,continue or not?"));
}

bool CLiveActions::ConfirmStopRecording(QWidget* parent)
{
    return Confirm(parent, QStringLiteral("Tip.This operation will stop local record,continue or not?"));
}

QAction* CLiveActions::ExecMenu(QMenu& menu, const QPoint& globalPos)
{
    return CPromptService::Instance().ExecMenu(menu, globalPos);
}

bool CLiveActions::OpenUrl(const QUrl& url)
{
    return CPromptService::Instance().OpenUrl(url);
}
