/*
 * Lays out the channel controls and ties them to the live window that is active during
 * construction. A click leaves as sig_paneluxmessage with that window and a button code, and a
 * slider change leaves as sig_setVoice, so the widget carries out no command itself. slot_SetPose
 * is the opposite path: it shows a volume set elsewhere without sending it out again.
 */
#include "liveview/tools/CChannelContralWidget.h"

#include "core/hub/CRuntimeState.h"
#include "core/lang/CInitLanguage.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QSpacerItem>
#include <QToolButton>

namespace {
QString Tr(const char* key) { return CInitLanguage::Instance()->Translate(QString::fromLatin1(key)); }

// Buttons made checkable here flip their own check mark on a click, before the clicked slot runs.
QToolButton* Button(QWidget* parent, const char* name, bool checkable)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setCheckable(checkable);
    return b;
}
}  // namespace

CChannelContralWidget::CChannelContralWidget(QWidget* parent) : QWidget(parent)
{
    resize(239, 110);
    setMinimumHeight(110);
    m_gridLayout = new QGridLayout(this);
    m_gridLayout->setObjectName(QStringLiteral("gridLayout"));
    m_lbRecord = new QLabel(Tr("Tools.Record"), this);
    m_btnRecord = Button(this, "m_btnRecord", true);
    m_btnRecord->setStyleSheet(QStringLiteral("QToolButton{border:none;image:url(:/resources/images/off.png);}"
                                              "QToolButton:checked{image:url(:/resources/images/on.png);}"));
    m_lbScreenshot = new QLabel(Tr("Tools.Screenshot"), this);
    m_btnScreenshot = Button(this, "m_btnScreenshot", false);
    m_btnScreenshot->setIcon(QIcon(QStringLiteral(":/resources/images/snapshot.png")));
    m_lbListenning = new QLabel(Tr("Tools.Listenning"), this);
    m_btnListenning = Button(this, "m_btnListenning", true);
    m_btnStop = Button(this, "m_btnStop", true);
    m_btnStop->setIcon(QIcon(QStringLiteral(":/resources/images/stop.png")));
    m_lbStop = new QLabel(Tr("Tools.Stop"), this);
    m_gridLayout->addWidget(m_lbRecord, 0, 0);
    m_gridLayout->addWidget(m_btnRecord, 0, 1);
    m_gridLayout->addItem(new QSpacerItem(10, 10, QSizePolicy::Expanding), 0, 2);
    m_gridLayout->addWidget(m_lbScreenshot, 0, 3);
    m_gridLayout->addWidget(m_btnScreenshot, 0, 4);
    m_gridLayout->addWidget(m_lbListenning, 1, 0);
    m_gridLayout->addWidget(m_btnListenning, 1, 1);
    m_gridLayout->addWidget(m_lbStop, 1, 3);
    m_gridLayout->addWidget(m_btnStop, 1, 4);
    m_horizontalLayout = new QHBoxLayout();
    m_horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    m_lbVolume = new QLabel(Tr("Tools.Volume:"), this);
    m_SlidermVolume = new QSlider(Qt::Horizontal, this);
    m_SlidermVolume->setObjectName(QStringLiteral("m_SlidermVolume"));
    // The range has to be set before the value label is made: it lifts the slider's initial 0 to
    // 1, and the label below copies that value.
    m_SlidermVolume->setRange(1, 10);
    m_lbVolumeValue = new QLabel(QString::number(m_SlidermVolume->value()), this);
    m_horizontalLayout->addWidget(m_lbVolume);
    m_horizontalLayout->addWidget(m_SlidermVolume);
    m_horizontalLayout->addWidget(m_lbVolumeValue);
    m_gridLayout->addLayout(m_horizontalLayout, 2, 0, 1, 5);

    // Everything starts disabled and is enabled again only if the active window turns out to be
    // live.
    for (QWidget* w : std::initializer_list<QWidget*>{m_btnRecord, m_btnScreenshot, m_btnListenning, m_btnStop,
                                                      m_SlidermVolume})
        w->setEnabled(false);

    // The slots hang on clicked, which setChecked does not emit, so setting the initial check
    // marks below sends no command.
    connect(m_btnRecord, &QToolButton::clicked, this, &CChannelContralWidget::slot_onRecordClick);
    connect(m_btnScreenshot, &QToolButton::clicked, this, &CChannelContralWidget::slot_onCaptureClick);
    connect(m_btnListenning, &QToolButton::clicked, this, &CChannelContralWidget::slot_onAudioClick);
    connect(m_btnStop, &QToolButton::clicked, this, &CChannelContralWidget::slot_onStopClick);
    connect(m_SlidermVolume, &QSlider::valueChanged, this, &CChannelContralWidget::slot_OnSliderMove);
    // setNum has an int and a double version; qOverload picks the one that matches the slider's
    // signal.
    connect(m_SlidermVolume, &QSlider::valueChanged, m_lbVolumeValue, qOverload<int>(&QLabel::setNum));

    CRuntimeState* hub = CRuntimeState::Instance();
    const int active = hub->GetActiveLiveWnd();
    CPlayWndInfo* record = hub->GetLiveWnd(active);
    // A window without a record gets an empty state, so s can be read either way; the test below
    // still asks for the record itself.
    const PLAY_WND_STATE s = record ? record->Get() : PLAY_WND_STATE{};
    if (record && s.state == WND_STATE_LIVE) {
        // Without a live window m_window keeps its -1, which is also what Window() then returns.
        m_window = active;
        m_btnRecord->setEnabled(true);
        m_btnScreenshot->setEnabled(true);
        m_btnListenning->setEnabled(true);
        m_btnStop->setEnabled(true);
        m_btnRecord->setChecked(s.recording != 0);
        m_btnListenning->setChecked(s.sound != 0);
        // The volume can be moved only if the window's sound was on when this state was read.
        m_SlidermVolume->setEnabled(s.sound != 0);
    }
}

CChannelContralWidget::~CChannelContralWidget() = default;

// The signal carries no on or off state. The record button has already flipped its check mark by
// now, so the receiver has to decide from the window's own state what the click means.
void CChannelContralWidget::slot_onRecordClick() { emit sig_paneluxmessage(m_window, WND_BTN_RECORD); }
void CChannelContralWidget::slot_onCaptureClick() { emit sig_paneluxmessage(m_window, WND_BTN_CAPTURE); }
void CChannelContralWidget::slot_onAudioClick() { emit sig_paneluxmessage(m_window, WND_BTN_AUDIO); }
void CChannelContralWidget::slot_onStopClick() { emit sig_paneluxmessage(m_window, WND_BTN_STOP); }
// Runs for each change of the slider's value, whether by mouse, keyboard or code, unless the
// slider's signals are blocked as in slot_SetPose.
void CChannelContralWidget::slot_OnSliderMove(int value) { emit sig_setVoice(m_window, value); }

void CChannelContralWidget::slot_SetPose(int value)
{
    // From code: no volume goes out.
    const QSignalBlocker block(m_SlidermVolume);
    // The slider clamps the value to 1 to 10, so 0 becomes 1 and 15 becomes 10.
    m_SlidermVolume->setValue(value);
    // The blocker also silences the connection that updates the label, so the label is set by
    // hand. It reads the slider back to show the clamped value: 15 is shown as 10.
    m_lbVolumeValue->setNum(m_SlidermVolume->value());
}
