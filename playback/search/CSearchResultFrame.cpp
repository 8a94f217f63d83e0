/*
 * Shows the query condition above a three-column result table and passes play, download and cell
 * clicks on as signals. The table's own headers are hidden; a splitter with three labels stands in
 * for them, and resizeHeader() copies its pane widths to the columns when a splitter signal
 * arrives. onSearched() writes the condition and releases the select-all button, which works on
 * the check marks in column 0. An event filter on the table's vertical scroll bar keeps the header
 * in step with the width left for the rows.
 */
#include "playback/search/CSearchResultFrame.h"

#include "core/store/CDataManager.h"
#include "playback/dialog/PlaybackText.h"
#include "playback/search/COpratingCell.h"
#include "shell/widgets/CSplitter.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QEvent>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

CSearchResultFrame::CSearchResultFrame(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("CSearchResultFrame"));
    resize(672, 546);
    setStyleSheet(QStringLiteral("QWidget#CSearchResultFrame{background:rgb(241,242,243);}"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(9, 9, 9, 9);

    m_lbSearch = new QLabel(this);
    QFont big = m_lbSearch->font();
    big.setPointSize(10);
    m_lbSearch->setFont(big);
    layout->addWidget(m_lbSearch);

    auto* top = new QFrame(this);
    auto* grid = new QGridLayout(top);
    m_lbSearchChn = new QLabel(top);
    m_lbChannel = new QLabel(top);
    m_lbChannel->setObjectName(QStringLiteral("m_lbChannel"));
    m_lbChannel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_lbSearchTime = new QLabel(top);
    m_lbTime = new QLabel(top);
    m_lbTime->setObjectName(QStringLiteral("m_lbTime"));
    m_lbTime->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_btnSelAll = new QToolButton(top);
    m_btnSelAll->setObjectName(QStringLiteral("m_btnSelAll"));
    m_btnSelAll->setCheckable(true);
    m_btnPlayAll = new QToolButton(top);
    m_btnPlayAll->setObjectName(QStringLiteral("m_btnPlayAll"));
    m_btnDownLoad = new QToolButton(top);
    m_btnDownLoad->setObjectName(QStringLiteral("m_btnDownLoad"));
    grid->addWidget(m_lbSearchChn, 0, 0);
    grid->addWidget(m_lbChannel, 0, 1);
    grid->addWidget(m_lbSearchTime, 1, 0);
    grid->addWidget(m_lbTime, 1, 1);
    grid->addWidget(m_btnSelAll, 1, 2);
    grid->addWidget(m_btnPlayAll, 1, 3);
    grid->addWidget(m_btnDownLoad, 1, 4);
    layout->addWidget(top);

    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    layout->addWidget(line);

    m_scrollArea = new QScrollArea(this);
    // The content follows the size of the area until a drag of the header gives it a fixed width
    // in resizeHeader().
    m_scrollArea->setWidgetResizable(true);
    m_scrollArea->setStyleSheet(QStringLiteral(
        "QScrollArea{border:1px solid rgb(176,176,176);border-radius:4px;border-top:0px;"
        "border-right-width:2px;border-bottom-width:2px;}"));
    m_bottom = new QWidget();
    m_bottom->resize(650, 434);
    auto* bottomLayout = new QVBoxLayout(m_bottom);
    bottomLayout->setSpacing(0);
    bottomLayout->setContentsMargins(0, 0, 0, 0);

    m_splitter = new CSplitter(m_bottom);
    m_splitter->setOrientation(Qt::Horizontal);
    m_splitter->setHandleWidth(1);
    m_splitter->setMinimumHeight(19);
    m_splitter->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_splitter->setStyleSheet(QStringLiteral(
        "QSplitter::handle{background:rgb(176,176,176);}"
        "QLabel{background:qlineargradient(x1:0,y1:0,x2:0,y2:1,stop:0 white,stop:1 #d4d4d4);"
        "padding-left:4px;border-top:1px solid #b2b2b2;border-bottom:1px solid #b2b2b2;}"));
    m_headerNO = new QLabel(m_splitter);
    m_headerNO->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    m_headerNO->setMinimumWidth(65);
    m_headerFile = new QLabel(m_splitter);
    m_headerFile->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_headerPlay = new QLabel(m_splitter);
    m_headerPlay->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    // The column holds each row's links: as wide as they need in the current language.
    m_headerPlay->setMinimumWidth(std::max(100, COpratingCell(0, nullptr, true).sizeHint().width()));
    // The order here is the order of QSplitter::sizes(), so it must match the table columns: 0
    // number, 1 file, 2 links.
    m_splitter->addWidget(m_headerNO);
    m_splitter->addWidget(m_headerFile);
    m_splitter->addWidget(m_headerPlay);
    m_splitter->setStretchFactor(1, 1);
    // The header stands over the table's columns only: while the table shows its vertical
    // scroll bar, a gap as wide as the bar keeps the header (and so the columns it sizes) inside
    // the rows' view, so the last column's links are never cut at the right edge.
    auto* headerRow = new QHBoxLayout();
    headerRow->setSpacing(0);
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->addWidget(m_splitter);
    // A hidden widget takes no room in the layout, so the header has the full width until
    // eventFilter() shows the gap.
    m_scrollBarGap = new QWidget(m_bottom);
    m_scrollBarGap->setFixedHeight(0);
    m_scrollBarGap->hide();
    headerRow->addWidget(m_scrollBarGap);
    bottomLayout->addLayout(headerRow);

    m_tableWidget = new QTableWidget(m_bottom);
    m_tableWidget->setObjectName(QStringLiteral("m_tableWidget"));
    m_tableWidget->setFrameShape(QFrame::NoFrame);
    m_tableWidget->setStyleSheet(QStringLiteral("QTableWidget{background:rgb(241,242,243);}"));
    m_tableWidget->setColumnCount(3);
    m_tableWidget->setColumnWidth(0, 50);
    m_tableWidget->setAlternatingRowColors(true);
    m_tableWidget->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tableWidget->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_tableWidget->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tableWidget->horizontalHeader()->hide();
    m_tableWidget->verticalHeader()->hide();
    bottomLayout->addWidget(m_tableWidget);
    m_tableWidget->verticalScrollBar()->installEventFilter(this);
    m_scrollArea->setWidget(m_bottom);
    layout->addWidget(m_scrollArea);

    Retranslate();

    // The two splitter signals reach different overloads: the list from CSplitter resizes the
    // columns only, while QSplitter's own signal, sent when a handle moves, also adjusts the
    // content width.
    connect(m_splitter, &CSplitter::splitterMoved, this, qOverload<QList<int>&>(&CSearchResultFrame::resizeHeader));
    connect(m_splitter, &QSplitter::splitterMoved, this, qOverload<int, int>(&CSearchResultFrame::resizeHeader));
    connect(m_btnPlayAll, &QToolButton::clicked, this, &CSearchResultFrame::playAll);
    connect(m_btnDownLoad, &QToolButton::clicked, this, &CSearchResultFrame::dowloadAll);
    // Connected to clicked() rather than toggled(), so the setChecked(false) calls in onSearched()
    // and onTableCellClick() release the button without clearing the rows' check marks.
    connect(m_btnSelAll, &QToolButton::clicked, this, &CSearchResultFrame::onSelectAll);
    connect(m_tableWidget, &QTableWidget::cellClicked, this, &CSearchResultFrame::onTableCellClick);
}

void CSearchResultFrame::Retranslate()
{
    m_lbSearch->setText(PbTr("Playback.Query Condition"));
    m_lbSearchChn->setText(PbTr("Playback.Query Channel:"));
    m_lbSearchTime->setText(PbTr("Playback.Query Time:"));
    m_btnSelAll->setText(PbTr("Playback.Sel All"));
    m_btnPlayAll->setText(PbTr("Playback.Play Selected"));
    m_btnDownLoad->setText(PbTr("Playback.Down Selected"));
    m_headerNO->setText(PbTr("Playback.No"));
    m_headerFile->setText(PbTr("Playback.File"));
    m_headerPlay->setText(PbTr("Playback.Play"));
}

// An unknown device leaves the labels and the select-all button as they were. Channels count from
// 0 but show from 1, so channel 0 of a device named Gate reads Gate:1.
void CSearchResultFrame::onSearched(long lID, int nChannel, QString str)
{
    const auto device = CDataManager::Instance()->GetDevice(static_cast<int>(lID));
    if (!device)
        return;
    m_lbChannel->setText(QStringLiteral("%1:%2").arg(QString::fromUtf8(device->DevName)).arg(nChannel + 1));
    m_lbTime->setText(str);
    m_btnSelAll->setChecked(false);
}

void CSearchResultFrame::onSelectAll(bool bAll)
{
    for (int r = 0; r < m_tableWidget->rowCount(); ++r)
        if (QTableWidgetItem* item = m_tableWidget->item(r, 0))
            item->setCheckState(bAll ? Qt::Checked : Qt::Unchecked);
}

// Select-all stays down only while clicks land on checked cells. With five rows checked,
// unchecking one releases the button and the other four keep their marks. The click is passed on
// in either case.
void CSearchResultFrame::onTableCellClick(int row, int column)
{
    if (m_btnSelAll->isChecked()) {
        const QTableWidgetItem* item = m_tableWidget->item(row, column);
        if (!item || item->checkState() == Qt::Unchecked)
            m_btnSelAll->setChecked(false);
    }
    emit tableCellClicked(row, column);
}

void CSearchResultFrame::onMultiChecked(bool checked) { m_btnSelAll->setEnabled(!checked); }

// Modes other than 1 and 2 leave the button as it is.
void CSearchResultFrame::setSearchMode(int mode)
{
    if (mode == 1)
        m_btnDownLoad->show();
    else if (mode == 2)
        m_btnDownLoad->hide();
}

bool CSearchResultFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_tableWidget->verticalScrollBar() &&
        (event->type() == QEvent::Show || event->type() == QEvent::Hide)) {
        const QScrollBar* bar = m_tableWidget->verticalScrollBar();
        m_scrollBarGap->setFixedWidth(bar->sizeHint().width());
        m_scrollBarGap->setVisible(event->type() == QEvent::Show);
    }
    return QFrame::eventFilter(watched, event);
}

// The position and index of the handle are ignored: a move changes the panes on both sides of it,
// so the widths are all read again. The list is a named local because the overload takes a
// non-const reference.
void CSearchResultFrame::resizeHeader(int, int)
{
    QList<int> sizes = m_splitter->sizes();
    resizeHeader(sizes, true);
}

void CSearchResultFrame::resizeHeader(QList<int>& size)
{
    resizeHeader(size, false);
}

// The first two columns are one pixel wider than their panes to cover the 1-pixel handle that
// follows; the last has no handle after it. Panes of 65, 400 and 100 give columns of 66, 401 and
// 100, so the edges line up. A list of fewer than three sizes is ignored, as the indexes below
// need three.
void CSearchResultFrame::resizeHeader(QList<int>& size, bool manual)
{
    if (size.size() < 3)
        return;
    m_tableWidget->setColumnWidth(0, size[0] + 1);
    m_tableWidget->setColumnWidth(1, size[1] + 1);
    m_tableWidget->setColumnWidth(2, size[2]);
    // After a drag the content may grow past the area, which then scrolls sideways, but it gets no
    // narrower than the area less 3. In an area 600 wide, panes of 65 and 400 give 557, so 597 is
    // used; with 700 for the file pane it is 857.
    if (manual)
        m_bottom->setFixedWidth(std::max(size[0] + size[1] + 92, m_scrollArea->width() - 3));
}
