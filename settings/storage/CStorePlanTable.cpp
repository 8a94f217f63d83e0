/*
 * Shows a week as 48 selectable half-hour cells per day on top of a picture the widget paints
 * itself. The picture is rendered once into a pixmap during construction, and each paint copies it
 * and adds the day names. The transparent child table lies over it, so cells and hour marks line
 * up only because both take their positions from the same column widths and table offsets. Which
 * cells are set lives in the table's selection, which other code reaches through GetTable().
 */
#include "settings/storage/CStorePlanTable.h"

#include "core/lang/CInitLanguage.h"
#include "settings/storage/StorePlanRecords.h"

#include <QHeaderView>
#include <QPainter>
#include <QTableWidget>

#include <algorithm>
#include <array>

namespace {

// Widths of the 48 half-hour columns; they line the cells up with the background's hour marks.
constexpr std::array<int, StorePlanGrid::kCells> kColumnWidths = {
    13, 12, 13, 13, 12, 12, 13, 13, 12, 12, 13, 13, 12, 12, 13, 13, 12, 12, 13, 13, 12, 12, 13, 13,
    12, 12, 13, 13, 13, 11, 13, 13, 13, 11, 13, 13, 13, 11, 13, 13, 13, 11, 13, 13, 13, 11, 13, 13};

// Indexed by table row, so row 0 is Monday and the order must match the rows.
constexpr const char* kDayKeys[StorePlanGrid::kDays] = {"Sys.Mon.", "Sys.Tue.", "Sys.Wed.", "Sys.Thur.",
                                                        "Sys.Fri.", "Sys.Sat.", "Sys.Sun."};

}  // namespace

CStorePlanTable::CStorePlanTable(QWidget* parent) : QWidget(parent)
{
    setFixedSize(kWidth, kHeight);
    DrawBackground();
    m_table = new QTableWidget(StorePlanGrid::kDays, StorePlanGrid::kCells, this);
    m_table->setObjectName(QStringLiteral("m_planTable"));
    // The columns add up to 601 pixels and the rows to 7 * 33 = 231, so all cells fit and the
    // table never needs to scroll.
    m_table->setGeometry(kTableX, kTableY, 604, 232);
    m_table->setFixedSize(604, 232);
    // Half-hour cells are narrower than a header section may be by default.
    m_table->horizontalHeader()->setMinimumSectionSize(1);
    m_table->verticalHeader()->setMinimumSectionSize(1);
    m_table->horizontalHeader()->hide();
    m_table->verticalHeader()->hide();
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setShowGrid(false);
    // Each click toggles its own cell and leaves the others as they are; the default mode would
    // clear them.
    m_table->setSelectionMode(QAbstractItemView::MultiSelection);
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_table->setFrameShape(QFrame::NoFrame);
    m_table->setStyleSheet(QStringLiteral(
        "QTableWidget{background:transparent;}"
        "QTableWidget::item:selected{background:qlineargradient(x1:0,y1:0,x2:0,y2:1,"
        "stop:0 rgb(113,116,214),stop:1 rgb(40,101,156));}"));
    // An opaque viewport would hide the parent's picture.
    m_table->viewport()->setAutoFillBackground(false);
    for (int c = 0; c < StorePlanGrid::kCells; ++c)
        m_table->setColumnWidth(c, kColumnWidths[static_cast<size_t>(c)]);
    for (int r = 0; r < StorePlanGrid::kDays; ++r) {
        m_table->setRowHeight(r, kRowHeight);
        // QTableWidget creates no items by itself, and item() returns null for a cell without one.
        // The table owns these.
        for (int c = 0; c < StorePlanGrid::kCells; ++c)
            m_table->setItem(r, c, new QTableWidgetItem);
    }
}

CStorePlanTable::~CStorePlanTable() = default;

// Sums the widths left of the column. The count itself is accepted: ColumnX(48) gives 601, the
// right edge, which the 24 mark needs.
int CStorePlanTable::ColumnX(int column)
{
    int x = 0;
    for (int c = 0; c < column && c < StorePlanGrid::kCells; ++c)
        x += kColumnWidths[static_cast<size_t>(c)];
    return x;
}

// Gives 0 for a column outside the grid.
int CStorePlanTable::ColumnWidth(int column)
{
    return column >= 0 && column < StorePlanGrid::kCells ? kColumnWidths[static_cast<size_t>(column)] : 0;
}

void CStorePlanTable::DrawBackground()
{
    // Our own picture: a light band per day and the hour marks 00 to 24 above and below the grid,
    // each at the left edge of its hour's first column.
    m_background = QPixmap(kWidth, kHeight);
    m_background.fill(QColor(246, 247, 249));
    QPainter p(&m_background);
    for (int r = 0; r < StorePlanGrid::kDays; ++r) {
        // One pixel short of the row height, so a light line separates the days.
        const QRect band(kTableX, kTableY + r * kRowHeight, 601, kRowHeight - 1);
        p.fillRect(band, r % 2 ? QColor(232, 236, 242) : QColor(224, 229, 237));
    }
    QFont font = p.font();
    font.setPixelSize(9);
    p.setFont(font);
    p.setPen(QColor(120, 128, 140));
    for (int hour = 0; hour <= 24; ++hour) {
        // Two cells make an hour: 12 starts at column 24, so x is 36 + 301 = 337.
        const int x = kTableX + ColumnX(hour * 2);
        p.drawLine(x, kTableY - 4, x, kTableY + 7 * kRowHeight + 3);
        const QString mark = QStringLiteral("%1").arg(hour, 2, 10, QLatin1Char('0'));
        // For 24, x is 637, and the limit moves the label's left edge from 627 to 618.
        const int left = std::min(x - 10, kWidth - 20);  // "24" stays inside the picture
        p.drawText(QRect(left, 8, 20, 14), Qt::AlignCenter, mark);
        p.drawText(QRect(left, kTableY + 7 * kRowHeight + 3, 20, 14), Qt::AlignCenter, mark);
    }
}

void CStorePlanTable::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    QPainter p(this);
    p.drawPixmap(0, 0, m_background);
    p.setPen(Qt::gray);
    // Translated at every paint, so a repaint is enough to show the names in a newly chosen
    // language.
    CInitLanguage* language = CInitLanguage::Instance();
    for (int r = 0; r < StorePlanGrid::kDays; ++r)
        p.drawText(QRect(1, kTableY + kRowHeight * r, 35, kRowHeight), Qt::AlignCenter,
                   language->Translate(QString::fromLatin1(kDayKeys[r])));
}
