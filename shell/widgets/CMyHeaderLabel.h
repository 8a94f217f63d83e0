#pragma once

#include <QFrame>
#include <QString>

// One cell of a CMyTableItem row: a frame that paints its text left-aligned.
class CMyHeaderLabel : public QFrame {
public:
    explicit CMyHeaderLabel(const QString& text, QWidget* parent = nullptr);

    void SetText(const QString& text);
    QString Text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
};
