#pragma once

#include <QFrame>
#include <QString>

class QDateTime;
class QGridLayout;
class QGroupBox;
class QRadioButton;
class QTimeEdit;
class QToolButton;
class QVBoxLayout;
class QWidget;

// The condition parts both record-search tabs (device records, local records) build the same
// way: the tab's column, the whole-day time edits, the "Type" group with its record or picture
// choice over the record kinds, the query button, and the kind arithmetic behind the group.
namespace RecordSearchForm {

// The tab's column of groups: tight spacing and narrow margins.
QVBoxLayout* MakeColumn(QWidget* tab);

// The span's begin and end times (hh:mm:ss, no menu), set to the whole day.
void MakeDayTimes(QWidget* parent, QTimeEdit*& begin, QTimeEdit*& end);

// The "Type" group, added to the tab's column: the record and picture buttons over a rule, and
// below it the panel the caller lays its kind buttons on (AddKindButton), returned.
QGridLayout* AddKindGroup(QWidget* tab, QVBoxLayout* column, QFrame::Shadow ruleShadow, QGroupBox*& group,
                          QRadioButton*& record, QRadioButton*& picture);
QRadioButton* AddKindButton(QGridLayout* kinds, int row, int column, const char* textKey);

// The "Query" button (76 x 20) the tab puts at the right of its last row.
QToolButton* MakeSearchButton(QWidget* tab);

// Picture kinds are the record kinds plus 10: the kind value a kind button stands for in the
// mode shown, and a kind moved into (or out of) picture mode when the mode changes.
int KindValue(int recordValue, int pictureMode);
int SwitchMode(int recordType, int pictureMode);

// "begin-end" in the program's date and time format: what the result frame shows as the span.
QString SpanText(const QDateTime& begin, const QDateTime& end);

}  // namespace RecordSearchForm
