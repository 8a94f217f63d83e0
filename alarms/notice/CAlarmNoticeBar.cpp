/*
 * Feeds a rolling ticker with notices held in a ring. The insert slots look a record up by its id
 * and pass it to AddNotice, which only stores the text. Nothing is shown until the ticker emits
 * sig_nextItem; slot_nextItem then pulls the next notice from the ring and puts it in the ticker's
 * label. StartRolling has to be called to set the ticker going.
 */
#include "alarms/notice/CAlarmNoticeBar.h"

#include "alarms/notice/AlarmTexts.h"
#include "core/hub/AlarmRecords.h"
#include "core/hub/CRuntimeState.h"
#include "core/lang/CInitLanguage.h"
#include "core/util/CClock.h"
#include "shell/widgets/CRollingSubtitles.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>

CAlarmNoticeBar::CAlarmNoticeBar(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_icon = new QLabel(this);
    m_icon->setPixmap(QPixmap(QStringLiteral(":/resources/images/alarm.png")));
    m_caption = new QLabel(CInitLanguage::Instance()->Translate(QStringLiteral("Sys.NoticeInfo:")), this);
    m_ticker = new CRollingSubtitles(this);
    m_ticker->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    layout->addWidget(m_icon);
    layout->addWidget(m_caption);
    // The text runs out of sight at the ticker's left edge; the gap keeps that edge clear of the
    // caption, so the running text never seems to run into it.
    layout->addSpacing(kCaptionGap);
    layout->addWidget(m_ticker);
    // Presses on the caption and the ticker go to these child widgets, so the bar watches them
    // through eventFilter to report a click.
    m_caption->installEventFilter(this);
    m_ticker->installEventFilter(this);
    connect(m_ticker, &CRollingSubtitles::sig_nextItem, this, &CAlarmNoticeBar::slot_nextItem);
}

CAlarmNoticeBar::~CAlarmNoticeBar() = default;

void CAlarmNoticeBar::StartRolling()
{
    m_ticker->Start();
}

void CAlarmNoticeBar::AddNotice(const ALARM_INFO* record, QString text)
{
    // The caller's text is used only for system lines; for other kinds it is replaced by one built
    // from the record.
    if (record->kind != ALARM_KIND_SYSTEM_INFO)
        text = AlarmTexts::TickerText(*record);
    m_ring.Add(record->id, text);
}

QByteArray CAlarmNoticeBar::NextNotice()
{
    return m_ring.Next(CClock::Current().UtcSeconds());
}

QString CAlarmNoticeBar::ShownText() const
{
    return m_ticker->TextLabel()->text();
}

void CAlarmNoticeBar::slot_InsertOneAlarmToTalbe(long id)
{
    // An id that no longer leads to a record is skipped without a notice.
    if (const ALARM_INFO* record = CRuntimeState::Instance()->GetAlarmInfo(static_cast<uint32_t>(id)))
        AddNotice(record, QString());
}

void CAlarmNoticeBar::slot_InsertOneOperatetoTalbe(long id, QString text)
{
    if (const ALARM_INFO* record = CRuntimeState::Instance()->GetAlarmInfo(static_cast<uint32_t>(id)))
        AddNotice(record, text);
}

void CAlarmNoticeBar::slot_nextItem()
{
    const QByteArray next = NextNotice();
    QLabel* label = m_ticker->TextLabel();
    // A null result means no notice is due, and the label is cleared so the previous text does not
    // roll again.
    label->setText(next.isNull() ? QString() : QString::fromUtf8(next));
    label->adjustSize();
    // The pass follows the new text's width: a text longer than the last one runs whole.
    m_ticker->Relayout();
}

bool CAlarmNoticeBar::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
        emit sig_mousePress();
    // The base filter returns false, so the press is reported and still reaches the widget it was
    // meant for.
    return QWidget::eventFilter(watched, event);
}
