/*
 * Holds the widgets and small calculations that a record search form is put together from.
 * MakeColumn() gives a layout of the kind AddKindGroup() adds its group to, and the grid returned
 * there is what AddKindButton() fills. The widgets get a Qt parent that owns them, so callers keep
 * plain pointers. A kind is one number, in which pictures lie 10 above the matching recordings.
 */
#include "playback/search/RecordSearchForm.h"

#include "playback/dialog/PlaybackText.h"

#include <QDateTime>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace RecordSearchForm {

QVBoxLayout* MakeColumn(QWidget* tab)
{
    auto* layout = new QVBoxLayout(tab);
    layout->setSpacing(2);
    layout->setContentsMargins(7, 4, 7, 4);
    return layout;
}

// The default span is the whole day, 00:00:00 to 23:59:59.
void MakeDayTimes(QWidget* parent, QTimeEdit*& begin, QTimeEdit*& end)
{
    begin = new QTimeEdit(parent);
    end = new QTimeEdit(parent);
    for (QTimeEdit* t : {begin, end}) {
        t->setDisplayFormat(QStringLiteral("hh:mm:ss"));
        t->setContextMenuPolicy(Qt::NoContextMenu);
    }
    begin->setTime(QTime(0, 0, 0));
    end->setTime(QTime(23, 59, 59));
}

QGridLayout* AddKindGroup(QWidget* tab, QVBoxLayout* column, QFrame::Shadow ruleShadow, QGroupBox*& group,
                          QRadioButton*& record, QRadioButton*& picture)
{
    group = new QGroupBox(tab);
    group->setTitle(PbTr("Playback.Type"));
    auto* typeLayout = new QVBoxLayout(group);
    auto* modeRow = new QHBoxLayout();
    record = new QRadioButton(PbTr("Playback.Record"), group);
    picture = new QRadioButton(PbTr("Playback.Picture"), group);
    modeRow->addWidget(record);
    modeRow->addWidget(picture);
    typeLayout->addLayout(modeRow);
    auto* rule = new QFrame(group);
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(ruleShadow);
    typeLayout->addWidget(rule);
    // The kind buttons get a parent of their own because radio buttons are exclusive among
    // siblings; directly under group, choosing a kind would switch Record and Picture off.
    auto* kinds = new QWidget(group);
    auto* grid = new QGridLayout(kinds);
    typeLayout->addWidget(kinds);
    column->addWidget(group);
    return grid;
}

QRadioButton* AddKindButton(QGridLayout* kinds, int row, int column, const char* textKey)
{
    auto* button = new QRadioButton(PbTr(textKey), kinds->parentWidget());
    kinds->addWidget(button, row, column);
    return button;
}

QToolButton* MakeSearchButton(QWidget* tab)
{
    auto* button = new QToolButton(tab);
    button->setObjectName(QStringLiteral("m_btnSearch"));
    button->setFixedSize(76, 20);
    button->setText(PbTr("Playback.Query"));
    return button;
}

// Expects a recording value without the offset: 3 gives 3 for recordings and 13 for pictures.
int KindValue(int recordValue, int pictureMode)
{
    return recordValue + (pictureMode != 0 ? 10 : 0);
}

// Repeating a call changes nothing: 3 becomes 13 in picture mode and stays 13, and back in
// recording mode it becomes 3.
int SwitchMode(int recordType, int pictureMode)
{
    if (pictureMode != 0 && recordType < 10)
        return recordType + 10;
    if (pictureMode == 0 && recordType >= 10)
        return recordType - 10;
    return recordType;
}

QString SpanText(const QDateTime& begin, const QDateTime& end)
{
    const QString format = QStringLiteral("yyyy-MM-dd hh:mm:ss");
    return QStringLiteral("%1-%2").arg(begin.toString(format), end.toString(format));
}

}  // namespace RecordSearchForm
