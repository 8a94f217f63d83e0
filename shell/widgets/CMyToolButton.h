#pragma once

#include <QString>
#include <QToolButton>

// A checkable tool button that paints its own text and carries an associated widget: checking
// the button shows that widget, unchecking hides it. A left press only reports pressed(this);
// it never puts the button down, so the owner decides what a press does.
class CMyToolButton : public QToolButton {
    Q_OBJECT
public:
    CMyToolButton(const QString& text, QWidget* widget);
    explicit CMyToolButton(QWidget* unused = nullptr);
    ~CMyToolButton() override;

    QString Text() const { return m_text; }
    QWidget* Widget() const { return m_widget; }
    bool IsHovered() const { return m_hover; }

public slots:
    void setChecked(bool checked);
    void setWidget(QWidget* widget);

signals:
    void pressed(QWidget* button);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

    QString m_text;
    QWidget* m_widget = nullptr;
    bool m_hover = false;
};
