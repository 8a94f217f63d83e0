#pragma once

#include <QWidget>

class QToolButton;

// The operation column of a result row: a Play link and, for device records, a Download link.
// The row number is fixed when the cell is made; the searches rebuild every row when they fill
// the table.
class COpratingCell : public QWidget {
    Q_OBJECT
public:
    COpratingCell(int row, QWidget* parent, bool withDownload);

    QToolButton* PlayButton() const { return m_btnPlay; }
    QToolButton* DownloadButton() const { return m_btnDownload; }

signals:
    void play(int row);
    void download(int row);

public slots:
    void onPlay();
    void onDowload();

private:
    QToolButton* MakeLink(const char* key);

    int m_nRow = 0;
    QToolButton* m_btnPlay = nullptr;
    QToolButton* m_btnDownload = nullptr;
};
