#pragma once

#include "shell/widgets/CMyToolButton.h"

#include <QMap>
#include <QRect>
#include <QVariant>

// One row of CMyCtrlList: a checkable button with a text, a close cross at its right end and a
// role-keyed data map for the list's own state.
class CMyListItem : public CMyToolButton {
    Q_OBJECT
public:
    explicit CMyListItem(QWidget* widget);
    CMyListItem(const QString& text, QWidget* widget);
    ~CMyListItem() override;

    void SetText(const QString& text);
    virtual void SetData(int role, const QVariant& value);
    // An invalid value for a role never set.
    QVariant Data(int role) const;
    QRect CloseRect() const { return m_closeRect; }

    // The owning list's own value for the row (a record key, for instance).
    qint64 m_userValue = 0;

signals:
    void close(CMyListItem* row);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void Setup();

    QRect m_closeRect;
    bool m_crossHover = false;
    bool m_crossPressed = false;
    QMap<int, QVariant> m_data;
};
