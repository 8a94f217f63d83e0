#pragma once

#include <QMessageBox>
#include <QString>

class QWidget;

// The playback screens' texts: every text the operator reads is a language key.
QString PbTr(const char* key);
// A warning box through the prompt service: translated title and text, one OK button.
void PbWarn(QWidget* parent, const char* titleKey, const char* textKey);
// The same with a text already translated and filled in.
void PbWarnText(QWidget* parent, const char* titleKey, const QString& text);
// Local time of a 32-bit time value as the screens write it: yyyy-MM-dd hh:mm:ss.
QString PbDateTime(qint64 utcSeconds);
