#pragma once

#include <QFrame>
#include <QList>

class CSplitter;
class QLabel;
class QScrollArea;
class QTableWidget;
class QToolButton;

// What was searched and the table of found record files of one record page (the device or the
// local record search, each with a frame of its own); the search fills the table, the frame
// passes its buttons on. setSearchMode(2) (local records) hides the download button.
class CSearchResultFrame : public QFrame {
    Q_OBJECT
public:
    explicit CSearchResultFrame(QWidget* parent = nullptr);

    QTableWidget* TableWidget() const { return m_tableWidget; }
    QToolButton* SelectAllButton() const { return m_btnSelAll; }
    QToolButton* PlayAllButton() const { return m_btnPlayAll; }
    QToolButton* DownloadButton() const { return m_btnDownLoad; }
    QLabel* ChannelLabel() const { return m_lbChannel; }
    QLabel* TimeLabel() const { return m_lbTime; }
    CSplitter* Splitter() const { return m_splitter; }
    QWidget* Bottom() const { return m_bottom; }
    QScrollArea* ScrollArea() const { return m_scrollArea; }

signals:
    void playAll();
    void dowloadAll();
    void tableCellClicked(int row, int column);

public slots:
    void onSearched(long lID, int nChannel, QString str);
    void onSelectAll(bool bAll);
    void onTableCellClick(int row, int column);
    void onMultiChecked(bool checked);
    void setSearchMode(int mode);
    void resizeHeader(int, int);
    void resizeHeader(QList<int>& size, bool manual);
    void resizeHeader(QList<int>& size);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Retranslate();

    QLabel* m_lbSearch = nullptr;
    QLabel* m_lbSearchChn = nullptr;
    QLabel* m_lbChannel = nullptr;
    QLabel* m_lbSearchTime = nullptr;
    QLabel* m_lbTime = nullptr;
    QToolButton* m_btnSelAll = nullptr;
    QToolButton* m_btnPlayAll = nullptr;
    QToolButton* m_btnDownLoad = nullptr;
    QScrollArea* m_scrollArea = nullptr;
    QWidget* m_bottom = nullptr;
    CSplitter* m_splitter = nullptr;
    QWidget* m_scrollBarGap = nullptr;
    QLabel* m_headerNO = nullptr;
    QLabel* m_headerFile = nullptr;
    QLabel* m_headerPlay = nullptr;
    QTableWidget* m_tableWidget = nullptr;
};
