#pragma once

#include "shell/widgets/CMyToolButton.h"

#include <QPixmap>

// A drawer header of CMyToolBox: a soft gradient, and the hover picture with an arrow while
// hovered or open.
class CToolBoxItem : public CMyToolButton {
public:
    CToolBoxItem(const QString& text, QWidget* page);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap m_hoverPixmap;
    QPixmap m_arrowPixmap;
    QPixmap m_scaledHover; // the hover picture at the header's size, made when that changes
};
