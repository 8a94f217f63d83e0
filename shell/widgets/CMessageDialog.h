#pragma once

#include "shell/widgets/CTitleDialog.h"

class QLabel;

// A one-line message in the program's dialog frame, run modally through the prompt service
// (Exec) so it never blocks a headless run.
class CMessageDialog : public CTitleDialog {
    Q_OBJECT
public:
    explicit CMessageDialog(QWidget* parent = nullptr);

    void SetText(const QString& text);
    QString Text() const;
    // Runs the dialog modally through the prompt service.
    int Exec();

private:
    QLabel* m_labelText = nullptr;
};
