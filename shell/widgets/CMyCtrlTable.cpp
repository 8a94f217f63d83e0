/*
 * Lays out a header splitter above a scrolling column of rows and keeps the row columns lined up
 * with it. A drag in the header reaches a moveSplitter overload, which trims the widths through
 * RowSizes and sends splitterMoved to the rows. Rows live in m_rows under the id AddRow gave them,
 * and a row's released signal comes back to remove. Header labels have to be set before rows are
 * added, as a row gets its column count from them at that moment.
 */
#include "shell/widgets/CMyCtrlTable.h"

#include "shell/widgets/CMyTableItem.h"
#include "shell/widgets/CSplitter.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// The rows sit 3 pixels inside the table's frame on either side.
constexpr int kRowInset = 3;

} // namespace

CMyCtrlTable::CMyCtrlTable(QWidget* parent) : QFrame(parent), m_owner(parent)
{
    setObjectName(QStringLiteral("table"));
    setStyleSheet(QStringLiteral("QFrame#table{border:1px solid #B0B0B0; border-radius:4px;}"));
    setMinimumHeight(200);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);

    m_headerSplitter = new CSplitter(this);
    m_headerSplitter->setFixedHeight(20);
    m_headerSplitter->setHandleWidth(1);
    m_headerSplitter->setChildrenCollapsible(false);
    m_headerSplitter->setStyleSheet(QStringLiteral(
        "QSplitter::handle{background-color:rgb(176, 176, 176);}QLabel{background:qlineargradient("
        "spread:pad, x1:0, y1:0, x2:0, y2:1, stop:0 rgba(249, 249, 249, 255),"
        "stop:1 rgba(221, 218, 217, 255));}"));
    connect(m_headerSplitter, &QSplitter::splitterMoved, this,
            qOverload<int, int>(&CMyCtrlTable::moveSplitter));
    connect(m_headerSplitter, &CSplitter::splitterMoved, this,
            qOverload<QList<int>&>(&CMyCtrlTable::moveSplitter));

    m_mainLayout = new QVBoxLayout(this);
    m_mainLayout->setContentsMargins(1, 1, 1, 1);
    m_mainLayout->setSpacing(1);
    m_mainLayout->addWidget(m_headerSplitter);

    m_scrollArea = new QScrollArea(this);
    m_scrollArea->setStyleSheet(QStringLiteral("QScrollArea{border:0px;background:rgba(255,255,255,0);}"));
    m_rowsWidget = new QWidget;
    m_rowsWidget->setObjectName(QStringLiteral("center"));
    m_rowsWidget->setStyleSheet(QStringLiteral("QWidget#center{border:0px;background:rgba(255,255,255,0);}"));
    m_scrollArea->setWidget(m_rowsWidget);
    m_scrollArea->setWidgetResizable(true);
    m_rowsLayout = new QVBoxLayout(m_rowsWidget);
    m_rowsLayout->setContentsMargins(kRowInset, kRowInset, kRowInset, kRowInset);
    m_rowsLayout->setSpacing(3);
    m_rowsLayout->setAlignment(Qt::AlignTop);
    m_mainLayout->addWidget(m_scrollArea);
}

CMyCtrlTable::~CMyCtrlTable() = default;

// Rows start and end 3 pixels inside the header, so the outer columns lose 3 each and the
// separators stay in line: 100, 80, 120 becomes 97, 80, 117. With fewer than two columns the sizes
// come back unchanged.
QList<int> CMyCtrlTable::RowSizes(QList<int> sizes)
{
    if (sizes.size() >= 2) {
        sizes.first() -= kRowInset;
        sizes.last() -= kRowInset;
    }
    return sizes;
}

void CMyCtrlTable::SetHeaderLabels(const QStringList& texts)
{
    for (const QString& text : texts) {
        auto* label = new QLabel(text, m_headerSplitter);
        label->setStyleSheet(QStringLiteral("QLabel{padding:3px;}"));
        m_headerSplitter->addWidget(label);
        m_headerLabels.append(label);
    }
}

int CMyCtrlTable::AddRow(CMyTableItem* row)
{
    const int id = m_nextId++;
    row->SetId(id);
    row->SetColumnCount(static_cast<int>(m_headerLabels.size()));
    QList<int> sizes = RowSizes(m_headerSplitter->sizes());
    row->setSizes(sizes);
    m_rows.insert(id, row);
    m_rowsLayout->addWidget(row);
    // Both signals carry references, so they rely on direct calls within one thread; remove writes
    // its answer into the row's own variable.
    connect(this, &CMyCtrlTable::splitterMoved, row, &CMyTableItem::setSizes);
    connect(row, &CMyTableItem::released, this, &CMyCtrlTable::remove);
    return id;
}

// done tells the row whether to swallow the release. An id whose row has already gone still gives
// true, as there is nothing left to take.
bool CMyCtrlTable::remove(int id, bool& done)
{
    if (id < 0 || id > m_nextId) {
        done = false;
        return false;
    }
    if (CMyTableItem* row = m_rows.take(id)) {
        // Gone from the table and its layout now; destroyed once the event that asked for it
        // (a release inside the row's own filter) is over.
        m_rowsLayout->removeWidget(row);
        // The row lives on until the event loop deletes it, so header moves and further releases
        // must stop passing between it and the table.
        disconnect(this, nullptr, row, nullptr);
        disconnect(row, nullptr, this, nullptr);
        row->hide();
        row->deleteLater();
    }
    done = true;
    return true;
}

void CMyCtrlTable::SetRowVisible(int id, bool visible)
{
    if (CMyTableItem* row = Row(id))
        row->setVisible(visible);
}

void CMyCtrlTable::ShowDetails(bool details)
{
    for (CMyTableItem* row : std::as_const(m_rows))
        row->ShowDetails(details);
}

// Ids start at 0 again, so an id kept from before this call may name a different row later. The
// header labels stay.
void CMyCtrlTable::Clear()
{
    for (CMyTableItem* row : std::as_const(m_rows)) {
        m_rowsLayout->removeWidget(row);
        row->hide();
        row->deleteLater();
    }
    m_rows.clear();
    m_nextId = 0;
}

CMyTableItem* CMyCtrlTable::Row(int id) const
{
    // Ids stay sparse after removals, so only the map can say which exist.
    return m_rows.value(id, nullptr);
}

QStringList CMyCtrlTable::AcceptedMimeTypes()
{
    return {QStringLiteral("application/x-qabstractitemmodeldatalist")};
}

// Changes the sender's list in place, so the caller sees the trimmed widths too.
void CMyCtrlTable::moveSplitter(QList<int>& sizes)
{
    if (sizes.size() < 2)
        return;
    sizes = RowSizes(sizes);
    emit splitterMoved(sizes);
}

void CMyCtrlTable::moveSplitter(int, int)
{
    EmitHeaderSizes();
}

// Rows added while the table was hidden took their widths from a header not yet laid out; sending
// the sizes again on show brings them in line.
void CMyCtrlTable::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    EmitHeaderSizes();
}

void CMyCtrlTable::EmitHeaderSizes()
{
    QList<int> sizes = RowSizes(m_headerSplitter->sizes());
    emit splitterMoved(sizes);
}
