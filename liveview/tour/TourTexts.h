#pragma once

#include <QString>

class QWidget;
class XMLMonitorScheme;

// Texts and prompts shared by the tour pages.
namespace TourTexts {
QString Tr(const char* key);
// The warning box of the tour pages: translated title "System.Prompt", one OK button.
void Warn(QWidget* parent, const char* key);
// An operation-log line (NOTICE_LOG_LINE) into the hub's queue: the translated key, then "[name]".
void LogOperation(const char* key, const QString& name);
// The task runs as the tour now (running flag set and its name, byte for byte).
bool IsRunningTour(const char* taskName);
// Writes the data store's monitor scheme to MonitorScheme.xml. When the file cannot be
// written the scheme takes `before` back (what the file still holds), the operator is told,
// and the answer is false.
bool WriteScheme(QWidget* parent, const XMLMonitorScheme& before);
}  // namespace TourTexts
