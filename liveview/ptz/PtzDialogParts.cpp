/*
 * Builds the form shared by the PTZ setting dialogs piece by piece and sends their preset and
 * cruise commands. BuildDialogForm comes first, since its returned form is the parent for the
 * section pages; the titles, pages and button rows follow, and StackSections finally puts them
 * into one column. Several pieces are created without a parent and get an owner when they are
 * added to a layout. The send functions fill a message from Request with their own fields and pass
 * it to CCommandBus.
 */
#include "liveview/ptz/PtzDialogParts.h"

#include "core/hub/ProcessCmd.h"
#include "engine/router/CCommandBus.h"
#include "liveview/page/CLiveActions.h"
#include "shell/widgets/CEladticTitle.h"
#include "shell/widgets/CTitleDialog.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace PtzUi {

QSpinBox* MakeSpin(QWidget* parent, const char* name, int min, int max, int value)
{
    auto* s = new QSpinBox(parent);
    s->setObjectName(QString::fromLatin1(name));
    // The range must be set before the value: a new spin box accepts 0 to 99, so a start value of
    // 200 set first would be cut to 99.
    s->setRange(min, max);
    s->setValue(value);
    s->setContextMenuPolicy(Qt::NoContextMenu);
    return s;
}

QTableWidget* MakeTable(QWidget* parent, const char* name, const QStringList& headerKeys, const QList<int>& widths)
{
    auto* table = new QTableWidget(parent);
    table->setObjectName(QString::fromLatin1(name));
    SetupTable(table, headerKeys, widths);
    return table;
}

// Call this after the headers are set and unwanted columns are hidden, because both enter the
// width once, at the time of the call. Stretch mode also replaces the column widths given to
// SetupTable.
void FitColumnsToHeaders(QTableWidget* table)
{
    QHeaderView* header = table->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Stretch);
    QFont bold = header->font();
    bold.setBold(true);
    // Measured in bold, the wider form, so that selecting a row does not clip the header texts.
    const QFontMetrics metrics(bold);
    const int margin = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    int widest = 0;
    int shown = 0;
    for (int i = 0; i < header->count(); ++i) {
        if (header->isSectionHidden(i))
            continue;
        ++shown;
        const QString text = table->model()->headerData(i, Qt::Horizontal, Qt::DisplayRole).toString();
        widest = std::max(widest, metrics.horizontalAdvance(text) + margin);
    }
    // Stretched sections are equally wide; a vertical scroll bar may take its room from them.
    table->setMinimumWidth(shown * widest + 2 * table->frameWidth() + table->verticalScrollBar()->sizeHint().width());
}

QWidget* BuildDialogForm(CTitleDialog* dialog, const QString& formName)
{
    const QString title = CLiveActions::Tr("PTZ.PTZ settings");
    dialog->SetTitle(title);
    dialog->setWindowTitle(title);
    auto* back = new QWidget(dialog);
    back->setObjectName(formName + QStringLiteral("back"));
    // The selector names just this widget, so the transparent background is not inherited by the
    // controls on it. It has to match the object name set above: form "X" gives "Xback" in both
    // places.
    back->setStyleSheet(QStringLiteral("#%1back{background:rgba(0,0,0,0)}").arg(formName));
    dialog->ContentLayout()->addWidget(back);
    auto* form = new QWidget(back);
    form->setObjectName(formName);
    (new QVBoxLayout(back))->addWidget(form);
    return form;
}

// No parent is passed to the titles; the form becomes their owner when StackSections adds them to
// its column.
void MakeSectionTitles(CEladticTitle*& preset, CEladticTitle*& tour)
{
    preset = new CEladticTitle(CLiveActions::Tr("PTZ.Preset"), true);
    preset->setObjectName(QStringLiteral("m_lbPreset"));
    tour = new CEladticTitle(CLiveActions::Tr("PTZ.Cruising"), true);
    tour->setObjectName(QStringLiteral("m_lbTour"));
}

QWidget* MakePresetPage(QWidget* form, QSpinBox*& spinPoint, QLineEdit*& editName)
{
    auto* page = new QWidget(form);
    page->setObjectName(QStringLiteral("m_widgetPreset"));
    spinPoint = MakeSpin(page, "m_spinPoint", kPresetMin, kPresetMax, kPresetMin);
    editName = new QLineEdit(page);
    editName->setObjectName(QStringLiteral("m_editName"));
    editName->setContextMenuPolicy(Qt::NoContextMenu);
    return page;
}

QHBoxLayout* MakeCruiseButtons(QWidget* page, QToolButton*& clear, QToolButton*& add, QToolButton*& del)
{
    clear = MakeButton(page, "m_btnClear", "PTZ.Clear");
    add = MakeButton(page, "m_btnAddPoint_2", "PTZ.Add");
    del = MakeButton(page, "m_btnDelPoint_2", "PTZ.Del");
    // The row has no owner until the caller adds it to a layout, whereas the buttons already
    // belong to `page`.
    auto* row = new QHBoxLayout;
    row->addWidget(clear);
    row->addWidget(add);
    row->addWidget(del);
    return row;
}

void StackSections(QWidget* form, const ScanPatternSection& scan, std::initializer_list<QLayout*> scanRows,
                   CEladticTitle* presetTitle, QWidget* presetPage, CEladticTitle* tourTitle, QWidget* tracePage)
{
    // The order of the calls below is the order on screen from top to bottom. The column also
    // takes over the scan rows, so a row must not already sit in another layout.
    auto* column = new QVBoxLayout(form);
    column->addWidget(scan.m_lbScanPattern);
    for (QLayout* row : scanRows)
        column->addLayout(row);
    column->addWidget(presetTitle);
    column->addWidget(presetPage);
    column->addWidget(tourTitle);
    column->addWidget(tracePage);
}

int32_t SendAddPreset(int window, int deviceId, int channel, int number, const QString& name, int speed,
                      int stayTime)
{
    PROCESS_MSG m = Request(CMD_PTZ_ADD_PRESET, window, deviceId, channel);
    // Speed and stay time go out as passed. Nothing here limits them, so the caller brings them
    // into range first, as FieldNumber does for typed text.
    m.Set(MsgPtzPreset::Speed, speed);
    m.Set(MsgPtzPreset::StayTime, stayTime);
    m.Set(MsgPtzPreset::Preset, number);
    m.SetText(PresetNameBytes(name, number).toStdString());
    CCommandBus::Send(m);
    return m.id;
}

void SendDelPreset(int window, int deviceId, int channel, int number, const QString& name)
{
    PROCESS_MSG m = Request(CMD_PTZ_DEL_PRESET, window, deviceId, channel);
    m.Set(MsgPtzPreset::Preset, number);
    // The name is cut by the same rule as in SendAddPreset, so setting and deleting with equal
    // text carry equal bytes.
    m.SetText(PresetNameBytes(name, number).toStdString());
    CCommandBus::Send(m);
}

void SendClearCruise(int window, int deviceId, int channel, int cruise)
{
    PROCESS_MSG m = Request(CMD_PTZ_CLEAR_CRUISE, window, deviceId, channel);
    // IsOwnReply compares this field with the cruise on display: the reply to clearing cruise 3 is
    // not taken once the dialog shows cruise 4.
    m.Set(MsgPtzCruise::Cruise, cruise);
    CCommandBus::Send(m);
}

}  // namespace PtzUi
