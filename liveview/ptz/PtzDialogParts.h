#pragma once

#include "liveview/ptz/PtzDialogCommon.h"

#include <QObject>
#include <QSpinBox>
#include <QToolButton>

#include <initializer_list>

class CEladticTitle;
class CTitleDialog;
class QHBoxLayout;
class QLayout;
class QLineEdit;

// The form parts and commands the two PTZ setting dialogs build and send the same way, so the
// preset and cruise sections of both look, name their widgets and talk to the device alike.
namespace PtzUi {

QSpinBox* MakeSpin(QWidget* parent, const char* name, int min, int max, int value);
// A table named `name` with the dialogs' look (SetupTable).
QTableWidget* MakeTable(QWidget* parent, const char* name, const QStringList& headerKeys, const QList<int>& widths);
// The table's shown columns share its width, and the table is never narrower than they need for
// their header texts (drawn bold while a row is selected).
void FitColumnsToHeaders(QTableWidget* table);

// The dialog's title ("PTZ settings", on its title bar and as its window title), the transparent
// back inside its content area and the form on it, named `formName` (the back `formName` +
// "back"); the form is returned.
QWidget* BuildDialogForm(CTitleDialog* dialog, const QString& formName);

// The "Preset" and "Cruising" section titles, both checkable.
void MakeSectionTitles(CEladticTitle*& preset, CEladticTitle*& tour);

// The preset section page and its first fields: the preset number and the name edit.
QWidget* MakePresetPage(QWidget* form, QSpinBox*& spinPoint, QLineEdit*& editName);

// The cruise section's Clear, Add and Delete buttons under `page`, in a row.
QHBoxLayout* MakeCruiseButtons(QWidget* page, QToolButton*& clear, QToolButton*& add, QToolButton*& del);

// The form's column: scan and pattern title and rows, then the preset and cruise sections.
void StackSections(QWidget* form, const ScanPatternSection& scan, std::initializer_list<QLayout*> scanRows,
                   CEladticTitle* presetTitle, QWidget* presetPage, CEladticTitle* tourTitle, QWidget* tracePage);

// Set or delete preset `number` of the channel, named by the edit's text (or its number). The
// set returns the id its request is kept under.
int32_t SendAddPreset(int window, int deviceId, int channel, int number, const QString& name, int speed,
                      int stayTime);
void SendDelPreset(int window, int deviceId, int channel, int number, const QString& name);
// Empty cruise `cruise` of the channel.
void SendClearCruise(int window, int deviceId, int channel, int cruise);

// The buttons both dialogs answer with slots of the same names.
template <class Dialog>
void ConnectSharedButtons(Dialog* d)
{
    QObject::connect(d->m_scan.m_btnSetLeft, &QToolButton::clicked, d, &Dialog::slot_OnbtnSetLeft);
    QObject::connect(d->m_scan.m_btnSetRignt, &QToolButton::clicked, d, &Dialog::slot_OnBtnSetRight);
    QObject::connect(d->m_scan.m_btnStartSet, &QToolButton::clicked, d, &Dialog::slot_OnBtnStartSet);
    QObject::connect(d->m_scan.m_btnStopSet, &QToolButton::clicked, d, &Dialog::slot_OnBtnStopSet);
    QObject::connect(d->m_btnAddPoint, &QToolButton::clicked, d, &Dialog::slot_OnBtnAddpoint);
    QObject::connect(d->m_btnDelPoint, &QToolButton::clicked, d, &Dialog::slot_OnBtnDelpoint);
    QObject::connect(d->m_btnAddPoint_2, &QToolButton::clicked, d, &Dialog::slot_OnBtnAddTracepoint);
    QObject::connect(d->m_btnDelPoint_2, &QToolButton::clicked, d, &Dialog::slot_OnBtnDelTracepoint);
    QObject::connect(d->m_btnClear, &QToolButton::clicked, d, &Dialog::slot_OnBtnClearTrace);
    QObject::connect(d->m_spinTrace, &QSpinBox::valueChanged, d, &Dialog::slot_OnTraceValueChanged);
}

}  // namespace PtzUi
