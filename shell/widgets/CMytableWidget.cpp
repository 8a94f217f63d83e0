/*
 * Fills a read-only table from a tour task and finds rows again by window number. SetTask rebuilds
 * everything on each call, so the window mode and selected window must be set before it. The
 * lookups keep no index of their own: they read the window number back from the text in column 0,
 * which SetTask writes in multi-window mode.
 */
#include "shell/widgets/CMytableWidget.h"

#include "core/formats/monitorscheme/XMLTask.h"
#include "core/lang/CInitLanguage.h"
#include "core/store/CDataManager.h"
#include "core/store/DeviceInfo.h"

#include <QMouseEvent>

#include <cstring>

namespace {

QString Tr(const char* key)
{
    return CInitLanguage::Instance()->Translate(QString::fromUtf8(key));
}

} // namespace

CMytableWidget::CMytableWidget(QWidget* parent) : QTableWidget(parent)
{
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(this, &QTableWidget::itemChanged, this, &CMytableWidget::slot_ItemChange);
}

void CMytableWidget::SetTask(const XMLTask* task, int maxWindows)
{
    clear();
    // clear() empties the cells and headers but keeps the row count, so the rows are dropped
    // separately.
    setRowCount(0);
    QStringList headers;
    if (m_multiWindow)
        headers << Tr("Monitor.Window");
    headers << Tr("Monitor.Device") << Tr("Monitor.Channel") << Tr("Monitor.Stay Time")
            << Tr("Monitor.Stream");
    setColumnCount(static_cast<int>(headers.size()));
    setHorizontalHeaderLabels(headers);
    if (!task)
        return;
    const int first = m_multiWindow ? 0 : m_selectedWindow;
    // The window count is capped by maxWindows: 6 windows with a cap of 4 give 0 to 3. No windows
    // give last = -1, and the loop does not run.
    const int last = m_multiWindow ? std::min(task->GetWindowCount(), maxWindows) - 1 : m_selectedWindow;
    for (int w = first; w <= last; ++w) {
        XMLWindow* window = task->GetWindow(w);
        if (!window)
            continue;
        for (XMLChannel* channel = window->GetFirstChannel(); channel; channel = window->GetNextChannel()) {
            const CDataManager::DevicePtr device = CDataManager::Instance()->GetDevice(channel->id);
            if (!device)
                continue;
            const int row = rowCount();
            insertRow(row);
            QStringList cells;
            if (m_multiWindow)
                cells << QString::number(w + 1);
            // strnlen stops at the end of the array, so a name that fills it without a terminator
            // is not read past its end.
            cells << QString::fromUtf8(device->DevName, static_cast<int>(strnlen(device->DevName, sizeof device->DevName)))
                  << QString::number(channel->no) << QString::number(channel->timeSpan)
                  << QString::number(channel->subStream);
            for (int c = 0; c < cells.size(); ++c)
                setItem(row, c, new QTableWidgetItem(cells[c]));
        }
    }
}

int CMytableWidget::WindowOfRow(int row) const
{
    const QTableWidgetItem* cell = item(row, 0);
    bool ok = false;
    const int number = cell ? cell->text().toInt(&ok) : 0;
    // The column shows windows from 1, so "3" gives 2; a missing cell or text that is not a number
    // gives -1.
    return ok ? number - 1 : -1;
}

int CMytableWidget::FirstRowOfWindow(int window) const
{
    for (int row = 0; row < rowCount(); ++row) {
        if (WindowOfRow(row) == window)
            return row;
    }
    return -1;
}

int CMytableWidget::RowOfChannel(int window, int n) const
{
    int seen = 0;
    for (int row = 0; row < rowCount(); ++row) {
        // seen grows only on rows of the wanted window, because && skips the increment on others.
        // With rows of windows 0, 0, 1, 1, asking for window 1 and n = 1 returns row 3.
        if (WindowOfRow(row) == window && seen++ == n)
            return row;
    }
    return -1;
}

void CMytableWidget::slot_ItemChange(QTableWidgetItem*) {}

void CMytableWidget::mousePressEvent(QMouseEvent* event)
{
    // The base runs first, so the selection already reflects the pressed row when receivers of the
    // signal look at it.
    QTableWidget::mousePressEvent(event);
    if (event->button() == Qt::RightButton)
        emit sig_rbtnPressed();
}
