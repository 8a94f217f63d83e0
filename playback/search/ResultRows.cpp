/*
 * Turns record entries into rows of a result table and reads them back later. Add appends a row
 * and stores the entry's bytes and the owner's number on the number item. Chosen picks the rows an
 * action applies to, and Entry returns the record of one such row if it belongs to the asking
 * owner.
 */
#include "playback/search/ResultRows.h"

#include "playback/search/COpratingCell.h"

#include <QByteArray>
#include <QDateTime>
#include <QTableWidget>

#include <cstring>

namespace ResultRows {
namespace {
constexpr int kEntryRole = Qt::WhatsThisRole;
constexpr int kOwnerRole = Qt::UserRole + 10;

// The cast makes a negative 32-bit value read as a time after January 2038 instead of one before
// 1970.
QString Clock(int32_t t)
{
    return QDateTime::fromSecsSinceEpoch(static_cast<uint32_t>(t)).toString(QStringLiteral("hh:mm:ss"));
}
}  // namespace

void Clear(QTableWidget* table)
{
    if (table)
        table->setRowCount(0);
}

COpratingCell* Add(QTableWidget* table, const RECORD_FILE_INFO& entry, Owner owner, bool withDownload)
{
    const int row = table->rowCount();
    table->insertRow(row);
    auto* number = new QTableWidgetItem(QString::number(row + 1));
    number->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    number->setCheckState(Qt::Unchecked);
    // A raw byte copy, which Entry turns back with memcpy, so RECORD_FILE_INFO must stay trivially
    // copyable.
    number->setData(kEntryRole, QByteArray(reinterpret_cast<const char*>(&entry), sizeof entry));
    number->setData(kOwnerRole, static_cast<int>(owner));
    table->setItem(row, 0, number);
    // The file size is left out: its unit differs from adapter to adapter.
    auto* text = new QTableWidgetItem(QStringLiteral("%1 - %2").arg(Clock(entry.beginTime), Clock(entry.endTime)));
    text->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    table->setItem(row, 1, text);
    if (withDownload)
        table->setItem(row, 2, new QTableWidgetItem());
    auto* cell = new COpratingCell(row, table, withDownload);
    table->setCellWidget(row, 2, cell);
    return cell;
}

std::optional<RECORD_FILE_INFO> Entry(const QTableWidget* table, int row, Owner owner)
{
    if (!table || row < 0 || row >= table->rowCount())
        return std::nullopt;
    const QTableWidgetItem* item = table->item(row, 0);
    // An item without the owner role reads as 0, which matches neither owner.
    if (!item || item->data(kOwnerRole).toInt() != owner)
        return std::nullopt;
    const QByteArray bytes = item->data(kEntryRole).toByteArray();
    if (bytes.size() != static_cast<qsizetype>(sizeof(RECORD_FILE_INFO)))
        return std::nullopt;
    RECORD_FILE_INFO entry;
    std::memcpy(&entry, bytes.constData(), sizeof entry);
    return entry;
}

std::vector<int> CheckedRows(const QTableWidget* table)
{
    std::vector<int> rows;
    if (!table)
        return rows;
    for (int r = 0; r < table->rowCount(); ++r)
        if (const QTableWidgetItem* item = table->item(r, 0); item && item->checkState() == Qt::Checked)
            rows.push_back(r);
    return rows;
}

std::vector<int> Chosen(const QTableWidget* table, int row, bool firstOnly)
{
    // The row is not compared with the table's row count here; Entry returns nothing for one past
    // the end.
    if (row >= 0)
        return {row};
    std::vector<int> rows = CheckedRows(table);
    if (firstOnly && rows.size() > 1)
        rows.resize(1);
    return rows;
}

}  // namespace ResultRows
