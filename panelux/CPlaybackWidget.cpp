/*
 * Floats two tool bars over a playback cell, file and capture buttons near the top and playback
 * controls with a position slider along the bottom. No layout manages the bars: resizeEvent places
 * them, and showToolBars shows or hides them as a pair on activation and as the pointer enters and
 * leaves. Clicks go out through reportClicks and a new position through sig_sliderMoved; button
 * states, progress and speed come back through slot_setBtnCheck and slot_wndMesInfo. m_sliderHeld
 * joins the two directions, keeping reported progress from moving the handle while the operator
 * holds it.
 */
#include "CPlaybackWidget.h"

#include "CPictureArea.h"
#include "PaneluxLanguage.h"
#include "QSubWidget.h"

#include <QEnterEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QProxyStyle>
#include <QResizeEvent>
#include <QSlider>
#include <QToolButton>

#include <algorithm>
#include <utility>

namespace {

// Both bars use this sheet, and its rules find them by object name, so the names set in the
// constructor must match the selectors here.
const char* const kPlayBarStyle =
    "#playToolBar {"
    "  background: qlineargradient(x1:0, y1:0, x2:0, y2:1,"
    "    stop:0 rgb(252, 252, 252), stop:1 rgb(232, 230, 229));"
    "  border-top: 1px solid #cccccc;"
    "}"
    "#playToolBar QToolButton, #topToolBar QToolButton { border: none; background: transparent; }"
    "#speedLabel { color: #333333; }"
    "QSlider::groove:horizontal { height: 5px; border-radius: 2px; background: #b8b5b4; }"
    "QSlider::sub-page:horizontal { height: 5px; border-radius: 2px; background: #3d8ed8; }"
    // The handle picture is the main program's; the plain handle shows when it is absent.
    "QSlider::handle:horizontal {"
    "  image: url(:/resources/images/slideBlock.png);"
    "  width: 10px; margin: -4px 0; border-radius: 3px; background: #5b6066;"
    "}";

// A click on the position slider's groove puts the handle where the click was and counts as a
// press and release there, so it seeks like a drag does; the style's default would only step
// the handle a page towards the click.
class JumpClickStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        // The hint's value is a set of mouse buttons. Every other hint falls through to the
        // proxied style, so the slider otherwise looks and behaves as usual.
        if (hint == QStyle::SH_Slider_AbsoluteSetButtons)
            return Qt::LeftButton;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

} // namespace

CPlaybackWidget::CPlaybackWidget(QWidget* parent, int index)
    : CVideoWidget(parent, index)
{
    resize(300, 400);

    m_configButton = makeTitleButton(QStringLiteral("configButton"),
                                     QStringLiteral(":/resources/images/configIcon.png"));
    m_titleLayout->addWidget(m_configButton);

    m_topToolBar = new QWidget(this);
    m_topToolBar->setObjectName(QStringLiteral("topToolBar"));
    m_topToolBar->setFixedSize(130, 20);
    auto* topLayout = new QHBoxLayout(m_topToolBar);
    topLayout->setContentsMargins(0, 0, 0, 0);
    topLayout->setSpacing(0);
    m_openButton = makeBarButton(m_topToolBar, QStringLiteral("openButton"),
                                 QStringLiteral("play_open"), QStringLiteral("play_open_press"),
                                 false);
    m_captureButton = makeBarButton(m_topToolBar, QStringLiteral("captureButton"),
                                    QStringLiteral("play_screenshot"),
                                    QStringLiteral("play_screenshot_press"), false);
    m_saveButton = makeBarButton(m_topToolBar, QStringLiteral("saveButton"),
                                 QStringLiteral("play_save"), QStringLiteral("play_save_press"),
                                 true);
    topLayout->addWidget(m_openButton);
    topLayout->addWidget(m_captureButton);
    topLayout->addWidget(m_saveButton);
    m_topToolBar->raise();

    m_playToolBar = new QWidget(this);
    m_playToolBar->setObjectName(QStringLiteral("playToolBar"));
    // Lets a plain QWidget paint the gradient and the top border that the style sheet gives it.
    m_playToolBar->setAttribute(Qt::WA_StyledBackground);
    m_playToolBar->setStyleSheet(QLatin1String(kPlayBarStyle));
    m_topToolBar->setStyleSheet(QLatin1String(kPlayBarStyle));
    auto* playLayout = new QHBoxLayout(m_playToolBar);
    playLayout->setContentsMargins(0, 0, 0, 0);
    playLayout->setSpacing(0);
    // Unchecked shows the pause picture, checked the play picture, as the operator knows it.
    m_playButton = makeBarButton(m_playToolBar, QStringLiteral("playButton"), QStringLiteral("pause"),
                                 QStringLiteral("play"), true);
    m_stopButton = makeBarButton(m_playToolBar, QStringLiteral("stopButton"),
                                 QStringLiteral("stop_normal"), QStringLiteral("stop_press"), false);
    m_positionSlider = new QSlider(Qt::Horizontal, m_playToolBar);
    m_positionSlider->setObjectName(QStringLiteral("positionSlider"));
    // Positions run from 0 to 1000. QSlider clamps a reported progress outside this range, and
    // sig_sliderMoved passes on values on the same scale.
    m_positionSlider->setRange(0, 1000);
    m_positionSlider->setFocusPolicy(Qt::NoFocus);
    // Owned by the cell, whose tool bar (and the slider in it) goes before it.
    auto* jumpStyle = new JumpClickStyle;
    jumpStyle->setParent(this);
    m_positionSlider->setStyle(jumpStyle);
    m_spacerLabel = new QLabel(m_playToolBar);
    m_slowButton = makeBarButton(m_playToolBar, QStringLiteral("slowButton"),
                                 QStringLiteral("slow_normal"), QStringLiteral("slow_press"), false);
    m_fastButton = makeBarButton(m_playToolBar, QStringLiteral("fastButton"),
                                 QStringLiteral("fast_normal"), QStringLiteral("fast_press"), false);
    // 1024 is normal speed, so a new cell reads "1X" until the first speed report or reset.
    m_speedLabel = new QLabel(SpeedText(1024), m_playToolBar);
    m_speedLabel->setObjectName(QStringLiteral("speedLabel"));
    QFont speedFont = m_speedLabel->font();
    speedFont.setPointSize(8);
    m_speedLabel->setFont(speedFont);
    m_speedLabel->setAlignment(Qt::AlignCenter);
    // Wide enough for the widest speed it shows ("1/8X").
    m_speedLabel->setMinimumSize(std::max(25, QFontMetrics(speedFont).horizontalAdvance(SpeedText(128)) + 4), 23);
    for (QToolButton* button : {m_playButton, m_stopButton, m_slowButton, m_fastButton})
        button->setMinimumSize(27, 23);
    // Picture buttons say in their tips what they do.
    const std::pair<QToolButton*, const char*> tips[] = {
        {m_configButton, "Panelux.Settings"}, {m_openButton, "Panelux.Open file"}, {m_captureButton, "Panelux.Capture"},
        {m_saveButton, "Panelux.Record"},     {m_playButton, "Panelux.Play or pause"}, {m_stopButton, "Panelux.Stop"},
        {m_slowButton, "Panelux.Slower"},     {m_fastButton, "Panelux.Faster"}};
    // The tips are translated once, here, so a text table loaded later does not change them.
    for (const auto& [button, key] : tips)
        button->setToolTip(TranslateText(QString::fromLatin1(key)));
    playLayout->addWidget(m_playButton);
    playLayout->addWidget(m_stopButton);
    // The stretch of 1 gives the slider the width the buttons and labels leave over.
    playLayout->addWidget(m_positionSlider, 1);
    playLayout->addWidget(m_spacerLabel);
    playLayout->addWidget(m_slowButton);
    playLayout->addWidget(m_fastButton);
    playLayout->addWidget(m_speedLabel);
    m_playToolBar->raise();

    // Qt shows child widgets along with their parent unless they were hidden explicitly, so
    // without these calls the bars would appear as soon as the cell is shown.
    m_topToolBar->hide();
    m_playToolBar->hide();

    reportClicks(m_playButton, WND_BTN_PLAY, false);
    reportClicks(m_stopButton, WND_BTN_STOP, false);
    reportClicks(m_fastButton, WND_BTN_FAST, false);
    reportClicks(m_slowButton, WND_BTN_SLOW, false);
    reportClicks(m_saveButton, WND_BTN_RECORD, false);
    reportClicks(m_captureButton, WND_BTN_CAPTURE, false);
    reportClicks(m_openButton, WND_BTN_OPEN, false);
    reportClicks(m_configButton, WND_BTN_CONFIG, true);

    // Only the release emits a position, so a long drag asks for one seek rather than one for each
    // step. The flag is cleared before the signal, so a progress report made while receivers run
    // is applied again.
    connect(m_positionSlider, &QSlider::sliderPressed, this, [this] { m_sliderHeld = true; });
    connect(m_positionSlider, &QSlider::sliderReleased, this, [this] {
        m_sliderHeld = false;
        emit sig_sliderMoved(m_positionSlider->value());
    });
}

// The icon names are bare file names: "pause" becomes ":/resources/images/pause.png". For a
// checkable button pressedIcon is the picture of the checked state, for a plain one the picture
// while it is held down.
QToolButton* CPlaybackWidget::makeBarButton(QWidget* bar, const QString& objectName,
                                            const QString& icon, const QString& pressedIcon,
                                            bool checkable)
{
    auto* button = new QToolButton(bar);
    button->setObjectName(objectName);
    button->setFocusPolicy(Qt::NoFocus);
    button->setIconSize(QSize(16, 16));
    const QString normalPath = QStringLiteral(":/resources/images/%1.png").arg(icon);
    const QString pressedPath = QStringLiteral(":/resources/images/%1.png").arg(pressedIcon);
    if (checkable) {
        // The picture follows the checked state.
        button->setCheckable(true);
        QIcon pictures(normalPath);
        // Registered for the On state, so Qt swaps the pictures whenever the checked state
        // changes, by a click or by setChecked.
        pictures.addFile(pressedPath, QSize(), QIcon::Normal, QIcon::On);
        button->setIcon(pictures);
    } else {
        // The pressed picture shows while the button is held down.
        const QIcon normal(normalPath);
        const QIcon pressed(pressedPath);
        button->setIcon(normal);
        // The icons are captured by value because the locals end with this call. The button is the
        // context object, so the connections end with it.
        connect(button, &QToolButton::pressed, button, [button, pressed] { button->setIcon(pressed); });
        connect(button, &QToolButton::released, button, [button, normal] { button->setIcon(normal); });
    }
    return button;
}

void CPlaybackWidget::showToolBars(bool show)
{
    m_topToolBar->setVisible(show);
    m_playToolBar->setVisible(show);
}

// The bars are shown here as well as in enterEvent because the pointer may already be inside the
// cell when it becomes active, and no new enter event comes until it has left and returned.
void CPlaybackWidget::SetActive(bool on)
{
    CVideoWidget::SetActive(on);
    // Becoming inactive leaves the bars alone: they go when the pointer leaves the cell.
    if (on)
        showToolBars(true);
}

// The text is the speed divided by 1024: 256 gives "1/4X" and 4096 gives "4X". A value outside the
// list gives an empty string, which blanks the label.
QString CPlaybackWidget::SpeedText(int speed)
{
    switch (speed) {
    case 128: return tr("1/8X");
    case 256: return tr("1/4X");
    case 512: return tr("1/2X");
    case 1024: return tr("1X");
    case 2048: return tr("2X");
    case 4096: return tr("4X");
    case 8192: return tr("8X");
    default: return QString();
    }
}

// The save button stands for recording, and the mark on the picture follows it. Sound has no
// button in this cell, so WND_BTN_AUDIO has no effect.
void CPlaybackWidget::slot_setBtnCheck(Btn_type_EX btnType, bool bCheck)
{
    if (btnType == WND_BTN_RECORD) {
        m_saveButton->setChecked(bCheck);
        Surface()->PictureArea()->SetRecording(bCheck);
    } else if (btnType == WND_BTN_PLAY)
        m_playButton->setChecked(bCheck);
}

void CPlaybackWidget::slot_resetWnd()
{
    CVideoWidget::slot_resetWnd();
    m_saveButton->setChecked(false);
    Surface()->PictureArea()->SetRecording(false);
    m_playButton->setChecked(false);
    // Moving the handle from code does not emit sig_sliderMoved, which hangs on the slider's
    // release, so a reset is not taken for a seek to the start.
    m_positionSlider->setValue(0);
    // The label stays empty until the next WND_MSG_SPEED; it does not go back to "1X".
    m_speedLabel->clear();
}

void CPlaybackWidget::slot_wndMesInfo(WndMessage_type type, int nParam1, QString strParam2)
{
    switch (type) {
    case WND_MSG_PROGRESS:
        // Progress that arrives during a drag is dropped, not kept for later; applying it would
        // pull the handle away from under the pointer. The first report after the release moves
        // the slider again.
        if (!m_sliderHeld)
            m_positionSlider->setValue(nParam1);
        break;
    case WND_MSG_SPEED:
        m_speedLabel->setText(SpeedText(nParam1));
        break;
    default:
        // Messages this cell has no control for, such as WND_MSG_MESSAGE, are left to the base
        // class.
        CVideoWidget::slot_wndMesInfo(type, nParam1, strParam2);
        break;
    }
}

void CPlaybackWidget::resizeEvent(QResizeEvent* event)
{
    CVideoWidget::resizeEvent(event);
    const QSize size = event->size();
    // The bar has a fixed width of 130, so only its position follows the cell: at a width of 300
    // it starts at x = 150 - 61 = 89 and ends at 219.
    m_topToolBar->move(size.width() / 2 - 61, 24);
    // The lower bar takes the full width and the last 25 pixels of the height, so in a cell 200
    // high it starts at y = 175.
    m_playToolBar->setGeometry(0, size.height() - 25, size.width(), 25);
}

// Hovering brings the bars back only in the active cell; an inactive one stays clear under the
// pointer.
void CPlaybackWidget::enterEvent(QEnterEvent* event)
{
    CVideoWidget::enterEvent(event);
    if (m_active)
        showToolBars(true);
}

// Hides the bars whether or not the cell is active. They are children of the cell, so moving the
// pointer onto a bar does not count as leaving it and they do not vanish while in use.
void CPlaybackWidget::leaveEvent(QEvent* event)
{
    CVideoWidget::leaveEvent(event);
    showToolBars(false);
}
