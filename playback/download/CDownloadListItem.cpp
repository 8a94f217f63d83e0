/*
 * Draws one download as a fixed-height row of three text lines and a thin bar, and turns clicks on
 * its two buttons into signals. The row knows its job only through the values stored under its
 * roles and decides nothing about it; whoever receives pause and remove does. What the third line
 * says depends on the state role together with whether a percentage or a status text was set last,
 * so each setter that changes one of these ends in UpdateStatusLabel.
 */
#include "playback/download/CDownloadListItem.h"

#include "liveview/handles/CPlayBackHandle.h"
#include "playback/dialog/PlaybackText.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// Room between the row's border and what its lines show, left and right alike.
constexpr int kSideMargin = 6;
const char* const kButtonStyle =
    "QToolButton{border:0px;}QToolButton:hover{border:1px solid rgb(160,160,160);}"
    "QToolButton:pressed{border-style:inset;border:1px solid rgb(120,120,120);}";
}

CDownloadListItem::CDownloadListItem(QWidget* parent) : CMyListItem(parent)
{
    // The style sheet below selects by this name, so the row's colours apply to the row alone and
    // not to the tool buttons inside it; under another name they would be lost.
    setObjectName(QStringLiteral("CDownloadListItem"));
    resize(241, 70);
    setFixedHeight(70);
    setCheckable(true);
    setChecked(false);
    setStyleSheet(QStringLiteral(
        "QToolButton#CDownloadListItem{background:qlineargradient(x1:0,y1:0,x2:0,y2:1,stop:0 #f4f4f4,stop:1 #dcdcdc);}"
        "QToolButton#CDownloadListItem:hover{background:qlineargradient(x1:0,y1:0,x2:0,y2:1,stop:0 #e6f0fb,stop:1 #c6dcf4);}"
        "QToolButton#CDownloadListItem:checked{background:qlineargradient(x1:0,y1:0,x2:0,y2:1,stop:0 #bcd6f2,stop:1 #8fb7e6);}"));

    auto* rows = new QVBoxLayout(this);
    rows->setObjectName(QStringLiteral("m_vItemLayout"));
    rows->setSpacing(0);
    rows->setContentsMargins(0, 0, 0, 0);

    auto* line1 = new QHBoxLayout();
    line1->setSpacing(0);
    line1->setContentsMargins(kSideMargin, 0, kSideMargin, 0);
    m_lbIcon = new QLabel(this);
    m_lbIcon->setFixedSize(20, 20);
    m_lbIcon->setPixmap(QPixmap(QStringLiteral(":/resources/images/camera_gray.png")));
    m_lbCamera = new QLabel(this);
    m_lbCamera->setFont(QFont(QStringLiteral("Arial"), 10, QFont::Bold));
    m_btnStop = new QToolButton(this);
    m_btnStop->setObjectName(QStringLiteral("m_btnStop"));
    m_btnStop->setFixedSize(20, 20);
    // Checked means paused: the check state is what the pause signal carries.
    m_btnStop->setCheckable(true);
    m_btnStop->setIcon(QIcon(QStringLiteral(":/resources/images/off.png")));
    m_btnStop->setStyleSheet(QString::fromLatin1(kButtonStyle));
    m_btnDelete = new QToolButton(this);
    m_btnDelete->setObjectName(QStringLiteral("m_btnDelete"));
    m_btnDelete->setFixedSize(20, 20);
    m_btnDelete->setIcon(QIcon(QStringLiteral(":/resources/images/close_gray.png")));
    m_btnDelete->setStyleSheet(QString::fromLatin1(kButtonStyle));
    line1->addWidget(m_lbIcon);
    line1->addWidget(m_lbCamera, 1);
    line1->addWidget(m_btnStop);
    line1->addWidget(m_btnDelete);
    rows->addLayout(line1);

    QFont small = font();
    small.setPointSize(9);
    // A word's room between the texts of a line, whatever the style's spacing.
    const int gap = QFontMetrics(small).horizontalAdvance(QLatin1Char(' '));
    auto* line2 = new QHBoxLayout();
    line2->setSpacing(gap);
    line2->setContentsMargins(kSideMargin, 0, kSideMargin, 0);
    m_lbSartTime = new QLabel(this);
    m_lbTo = new QLabel(PbTr("Playback.to"), this);
    m_lbEndTime = new QLabel(this);
    for (QLabel* l : {m_lbSartTime, m_lbTo, m_lbEndTime}) {
        l->setFont(small);
        line2->addWidget(l);
    }
    line2->addStretch(1);
    rows->addLayout(line2);

    auto* line3 = new QHBoxLayout();
    line3->setSpacing(gap);
    line3->setContentsMargins(kSideMargin, 0, kSideMargin, 0);
    m_lbComplete = new QLabel(this);
    m_lbComplete->setObjectName(QStringLiteral("m_lbComplete"));
    m_lbComplete->hide();
    m_lbPercentage = new QLabel(this);
    m_lbPercentage->setObjectName(QStringLiteral("m_lbPercentage"));
    for (QLabel* l : {m_lbComplete, m_lbPercentage}) {
        l->setFont(small);
        line3->addWidget(l);
    }
    line3->addStretch(1);
    rows->addLayout(line3);

    m_ProgressBar = new QProgressBar(this);
    m_ProgressBar->setMaximumHeight(4);
    m_ProgressBar->setTextVisible(false);
    // Per mille, the unit SetProgress gets: 425 fills 42.5% of the bar.
    m_ProgressBar->setRange(0, 1000);
    m_ProgressBar->setValue(0);
    m_ProgressBar->setStyleSheet(QStringLiteral("QProgressBar{border:0px;}QProgressBar::chunk{background:rgb(0,190,0);}"));
    rows->addWidget(m_ProgressBar);

    // clicked comes from a click, not from setChecked, so a check state set by code sends no pause
    // signal.
    connect(m_btnStop, &QToolButton::clicked, this, &CDownloadListItem::on_m_btnStop_clicked);
    m_btnDelete->installEventFilter(this);
}

void CDownloadListItem::SetCamera(const QString& text) { m_lbCamera->setText(text); }
void CDownloadListItem::SetStartTime(const QString& text) { m_lbSartTime->setText(text); }
void CDownloadListItem::SetEndTime(const QString& text) { m_lbEndTime->setText(text); }
// Status text and percentage share one label, so the flag records which of them it holds now. The
// bar keeps its last value.
void CDownloadListItem::SetStatusText(const QString& text)
{
    m_lbPercentage->setText(text);
    m_showsPercentage = false;
    UpdateStatusLabel();
}

QString CDownloadListItem::StatusText() const { return m_lbPercentage->text(); }

// isHidden tells whether the label itself was hidden, whatever its parents do, so the line also
// reads right while the row or its window is not on screen; isVisible would be false then.
QString CDownloadListItem::StatusLine() const
{
    return m_lbComplete->isHidden() ? m_lbPercentage->text() : m_lbComplete->text() + ' ' + m_lbPercentage->text();
}
QString CDownloadListItem::CameraText() const { return m_lbCamera->text(); }
QString CDownloadListItem::StartText() const { return m_lbSartTime->text(); }
int CDownloadListItem::ProgressValue() const { return m_ProgressBar->value(); }

void CDownloadListItem::SetProgress(int perMille)
{
    // The 'g' format drops a needless .0: 420 gives 42% and 425 gives 42.5%. A value above 1000
    // still changes the text but leaves the bar, whose range ends there.
    m_lbPercentage->setText(QStringLiteral("%1%").arg(QString::number(perMille / 10.0, 'g', 6)));
    if (perMille <= 1000)
        m_ProgressBar->setValue(perMille);
    m_showsPercentage = true;
    UpdateStatusLabel();
}

// The base stores the value first because UpdateStatusLabel reads the state back through Data.
// Jobs that wait, are done or have failed get a disabled button, so no click can ask for a pause
// the list would ignore.
void CDownloadListItem::SetData(int role, const QVariant& value)
{
    CMyListItem::SetData(role, value);
    if (role == kStateRole) {
        const int state = value.toInt();
        m_btnStop->setEnabled(state == DOWNLOAD_STATE_RUNNING || state == DOWNLOAD_STATE_STOPPED);
        UpdateStatusLabel();
    }
}

void CDownloadListItem::UpdateStatusLabel()
{
    const int state = Data(kStateRole).toInt();
    const bool named = m_showsPercentage && (state == DOWNLOAD_STATE_RUNNING || state == DOWNLOAD_STATE_STOPPED);
    if (named)
        m_lbComplete->setText(PbTr(state == DOWNLOAD_STATE_STOPPED ? "Playback.Stopped:" : "Playback.Downloading:"));
    m_lbComplete->setVisible(named);
}

// The button has already toggled when this runs, so the argument is the new state: true asks to
// pause, false to resume.
void CDownloadListItem::on_m_btnStop_clicked(bool checked)
{
    m_btnStop->setIcon(QIcon(checked ? QStringLiteral(":/resources/images/block.png")
                                     : QStringLiteral(":/resources/images/off.png")));
    emit pause(checked, this);
}

// Acts on the press, not on the release, and only for the left button. Returning true ends the
// event here, so the delete button itself does not get this press.
bool CDownloadListItem::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_btnDelete && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        emit remove(this);
        return true;
    }
    return CMyListItem::eventFilter(watched, event);
}

// The plain tool-button look and behaviour: no close cross on these rows.
void CDownloadListItem::paintEvent(QPaintEvent* event) { QToolButton::paintEvent(event); }
// Press and release both reach QToolButton, which needs the pair to toggle the checkable row and
// report a click.
void CDownloadListItem::mousePressEvent(QMouseEvent* event) { QToolButton::mousePressEvent(event); }
void CDownloadListItem::mouseMoveEvent(QMouseEvent* event) { QToolButton::mouseMoveEvent(event); }
void CDownloadListItem::mouseReleaseEvent(QMouseEvent* event) { QToolButton::mouseReleaseEvent(event); }
void CDownloadListItem::resizeEvent(QResizeEvent* event) { QToolButton::resizeEvent(event); }
