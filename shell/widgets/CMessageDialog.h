#pragma once

#include "shell/widgets/CTitleDialog.h"

class QLabel;

// A one-line message in the program's dialog frame; run it modally with Exec (through the
// prompt service), so it never blocks a headless run.
class CMessageDialog : public CTitleDialog {
    Q_OBJECT
public:
    explicit CMessageDialog(QWidget* parent = nullptr);

    void SetText(const QString& text);
    QString Text() const;

private:
    QLabel* m_labelText = nullptr;
};
