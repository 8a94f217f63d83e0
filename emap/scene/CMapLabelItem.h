#pragma once

#include "emap/file/CHotPointKey.h"

#include <QFontMetrics>
#include <QGraphicsWidget>

#include <memory>

namespace tinyxml2 {
class XMLElement;
}

// A hot point on a map: a small label with an icon for one device channel (video channel or alarm
// input). The element belongs to the document; the item only points at it. In an editable map
// the operator drags it and removes it with its close icon.
class CMapLabelItem : public QGraphicsWidget
{
    Q_OBJECT
public:
    CMapLabelItem(tinyxml2::XMLElement* element, bool editable, QGraphicsItem* parent = nullptr);
    ~CMapLabelItem() override;

    virtual tinyxml2::XMLElement* GetElement() { return m_element; }
    virtual void UpdateText();
    virtual QPointF IconPos() const { return QPointF(-8, -18); }
    virtual QRectF TextRect() const;
    virtual QRectF CloseRect() const;
    virtual void PaintIcon(QPainter* painter);

    const CHotPointKey& Key() const { return m_key; }
    bool IsRegistered() const { return m_registered; }
    void SetKey(const CHotPointKey& key)
    {
        m_key = key;
        m_registered = true;
    }
    QString Text() const { return m_text; }
    Qt::GlobalColor TextColor() const { return m_textColor; }
    bool IsBlinking() const { return m_blinkTimerId != 0; }

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

public slots:
    void start(int loopCount = 0);
    void stop(int loopCount = 1);

signals:
    void Clicked();
    void RClicked();
    void DoubleClicked();
    void Clicked(const CHotPointKey& key);
    void RClicked(const CHotPointKey& key);
    void DoubleClicked(const CHotPointKey& key);
    void Clicked(void* item);
    void RClicked(void* item);
    void DoubleClicked(void* item);
    void itemRmoved(const CHotPointKey& key);
    void itemMoved();

protected:
    void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

    int m_channelType = CHotPointKey::VIDEO_CHANNEL;
    tinyxml2::XMLElement* m_element = nullptr;
    std::unique_ptr<QFontMetrics> m_fontMetrics;
    QString m_text;

private:
    CHotPointKey m_key;
    bool m_registered = false;
    bool m_dragging = false;
    bool m_editable = false;
    QPointF m_pressPos;
    QPointF m_pressScenePos;
    Qt::GlobalColor m_textColor = Qt::white;
    int m_blinkTimerId = 0;
};

// A hot point that links to another map picture (an IIMG element).
class CMapImageItem : public CMapLabelItem
{
    Q_OBJECT
public:
    CMapImageItem(tinyxml2::XMLElement* element, bool editable, QGraphicsItem* parent = nullptr);
    void PaintIcon(QPainter* painter) override;
};
