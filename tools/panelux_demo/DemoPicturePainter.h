#pragma once

#include <QObject>
#include <QString>

// Stands in for the engine's renderer in the demo: paints a made-up camera picture into a
// cell's picture area from an event filter, exactly as a renderer that knows the area only as a
// QWidget* would.
class DemoPicturePainter : public QObject
{
    Q_OBJECT

public:
    DemoPicturePainter(QString name, int seed, QObject* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString m_name;
    int m_seed = 0;
};
