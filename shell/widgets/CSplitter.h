#pragma once

#include <QList>
#include <QSplitter>

// A splitter that reports its sizes whenever it is shown or resized.
class CSplitter : public QSplitter {
    Q_OBJECT
public:
    explicit CSplitter(QWidget* parent = nullptr);

signals:
    void splitterMoved(QList<int>& sizes);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};
