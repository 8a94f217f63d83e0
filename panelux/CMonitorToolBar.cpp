/*
 * Builds a bar of stop, capture, record and audio buttons, a volume menu and a choice of window
 * splits, and turns the user's input into signals. A split choice passes through one action group
 * to changePageNum, a button click through OnWndBtnClicked to wndBtnClicked, and the slider goes
 * straight to voiceChanged. In the other direction, setWndBtnState, SetShowWndNo and setVoiceValue
 * let the owner set what the bar shows. The volume button depends on the audio button's checked
 * state.
 */
#include "CMonitorToolBar.h"

#include "CVoiceControl.h"
#include "PaneluxLanguage.h"

#include <QAction>
#include <QActionGroup>
#include <QHBoxLayout>
#include <QMenu>
#include <QSlider>
#include <QToolButton>

namespace {

// Type selectors match the class name, so renaming CMonitorToolBar means changing these rules too.
// The resting border is transparent rather than absent, so content does not shift when hovering
// colours it.
const char* const kToolBarStyle =
    "CMonitorToolBar {"
    "  border: none; border-bottom: 1px solid #cccccc;"
    "  background: qlineargradient(x1:0, y1:0, x2:0, y2:1,"
    "    stop:0 rgb(249, 249, 249), stop:1 rgb(221, 218, 217));"
    "}"
    "CMonitorToolBar QToolButton {"
    "  border: 1px solid transparent; background: transparent; color: #333333;"
    "}"
    "CMonitorToolBar QToolButton:hover { border: 1px solid #b8b5b4; border-radius: 2px; }"
    "CMonitorToolBar QToolButton:checked, CMonitorToolBar QToolButton:pressed {"
    "  border: 1px solid #a9a6a5; border-radius: 2px;"
    "  border-top-color: #8f8c8b; border-left-color: #8f8c8b;"
    "  background: rgba(0, 0, 0, 22);"
    "}"
    "CMonitorToolBar QToolButton:disabled { color: #a0a0a0; }"
    "CMonitorToolBar QToolButton#moreButton::menu-indicator { image: none; width: 0px; }";

// Style of one split button: its picture is the whole button, pressed in when checked.
QString SplitStyle(const QString& objectName, int picture)
{
    // The id selector outranks the general QToolButton rules, which keeps their hover and checked
    // borders off the picture. For split6Button and picture 3 the files are "button3 normal.png"
    // at rest and "button3 press.png" when hovered or checked.
    return QStringLiteral(
               "CMonitorToolBar QToolButton#%1 {"
               "  border: none; border-image: url(\":/resources/images/button%2 normal.png\");"
               "}"
               "CMonitorToolBar QToolButton#%1:hover {"
               "  border-image: url(\":/resources/images/button%2 press.png\");"
               "}"
               "CMonitorToolBar QToolButton#%1:checked {"
               "  border-image: url(\":/resources/images/button%2 press.png\");"
               "}")
        .arg(objectName)
        .arg(picture);
}

} // namespace

CMonitorToolBar::CMonitorToolBar(QWidget* parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("monitorToolBar"));
    setFixedHeight(25);

    m_ui.stop = textButton(QStringLiteral("stopButton"), QStringLiteral("Panelux.Stop"),
                           QStringLiteral(":/resources/images/stop.png"), 75);
    m_ui.capture = textButton(QStringLiteral("captureButton"), QStringLiteral("Panelux.Capture"),
                              QStringLiteral(":/resources/images/snapshot.png"), 80);
    m_ui.record = textButton(QStringLiteral("recordButton"), QStringLiteral("Panelux.Record"),
                             QStringLiteral(":/resources/images/unrecord.png"), 75);
    m_ui.audio = textButton(QStringLiteral("audioButton"), QStringLiteral("Panelux.Audio"),
                            QStringLiteral(":/resources/images/unaudio.png"), 75);
    // Record and audio are on/off states that OnWndBtnClicked reads with isChecked(); stop and
    // capture stay plain push buttons.
    m_ui.record->setCheckable(true);
    m_ui.audio->setCheckable(true);

    m_ui.voice = std::make_unique<CVoiceControl>();
    m_ui.volume = new QToolButton(this);
    m_ui.volume->setObjectName(QStringLiteral("volumeButton"));
    m_ui.volume->setFocusPolicy(Qt::NoFocus);
    m_ui.volume->setFixedSize(15, 25);
    // setMenu does not take ownership, so the parentless menu stays owned by m_ui.voice; the More
    // menu below is held the same way.
    m_ui.volume->setMenu(m_ui.voice.get());
    m_ui.volume->setPopupMode(QToolButton::InstantPopup);
    // Audio starts unchecked, so there is no volume to set until setWndBtnState turns it on.
    m_ui.volume->setEnabled(false);
    m_ui.volume->setToolTip(TranslateText(QStringLiteral("Panelux.Volume")));

    // Split actions in one exclusive group, in the order 1, 4, 6, 8, 9, 16, 25, 36.
    m_ui.splitGroup = new QActionGroup(this);
    m_ui.splitGroup->setExclusive(true);
    auto makeAction = [this](int number, const QString& text) {
        auto* action = new QAction(text, this);
        action->setCheckable(true);
        // onFrameButtonClick reads this number back and sends it as it is.
        action->setData(number);
        action->setToolTip(QString::number(number));
        m_ui.splitGroup->addAction(action);
        return action;
    };
    // The first six get their look from a style sheet picture and need no text; 25 and 36 are menu
    // entries, which do.
    m_ui.split1Action = makeAction(1, QString());
    m_ui.split4Action = makeAction(4, QString());
    m_ui.split6Action = makeAction(6, QString());
    m_ui.split8Action = makeAction(8, QString());
    m_ui.split9Action = makeAction(9, QString());
    m_ui.split16Action = makeAction(16, QString());
    m_ui.split25Action = makeAction(25, QStringLiteral("25"));
    m_ui.split36Action = makeAction(36, QStringLiteral("36"));

    m_ui.split1 = splitButton(QStringLiteral("split1Button"), m_ui.split1Action);
    m_ui.split4 = splitButton(QStringLiteral("split4Button"), m_ui.split4Action);
    m_ui.split6 = splitButton(QStringLiteral("split6Button"), m_ui.split6Action);
    m_ui.split8 = splitButton(QStringLiteral("split8Button"), m_ui.split8Action);
    m_ui.split9 = splitButton(QStringLiteral("split9Button"), m_ui.split9Action);
    m_ui.split16 = splitButton(QStringLiteral("split16Button"), m_ui.split16Action);

    m_ui.moreMenu = std::make_unique<QMenu>();
    m_ui.moreMenu->addAction(m_ui.split25Action);
    m_ui.moreMenu->addAction(m_ui.split36Action);
    m_ui.more = new QToolButton(this);
    m_ui.more->setObjectName(QStringLiteral("moreButton"));
    m_ui.more->setFocusPolicy(Qt::NoFocus);
    m_ui.more->setFixedSize(50, 25);
    m_ui.more->setText(TranslateText(QStringLiteral("Panelux.More")));
    m_ui.more->setMenu(m_ui.moreMenu.get());
    m_ui.more->setPopupMode(QToolButton::InstantPopup);
    m_ui.more->setToolTip(TranslateText(QStringLiteral("Panelux.More windows")));

    // The fixed widths add up to 320 pixels on the left and 296 on the right, so the bar needs at
    // least 616; the stretch takes up the rest.
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_ui.stop);
    layout->addWidget(m_ui.capture);
    layout->addWidget(m_ui.record);
    layout->addWidget(m_ui.audio);
    layout->addWidget(m_ui.volume);
    layout->addStretch();
    layout->addWidget(m_ui.split1);
    layout->addWidget(m_ui.split4);
    layout->addWidget(m_ui.split6);
    layout->addWidget(m_ui.split8);
    layout->addWidget(m_ui.split9);
    layout->addWidget(m_ui.split16);
    layout->addWidget(m_ui.more);

    QString style = QLatin1String(kToolBarStyle);
    // The second number is the picture's, not the split's: 16 windows use picture 6.
    const std::pair<QToolButton*, int> splits[] = {{m_ui.split1, 1},  {m_ui.split4, 2},
                                                   {m_ui.split6, 3},  {m_ui.split8, 4},
                                                   {m_ui.split9, 5},  {m_ui.split16, 6}};
    for (const auto& [button, picture] : splits)
        style += SplitStyle(button->objectName(), picture);
    setStyleSheet(style);

    connect(m_ui.splitGroup, &QActionGroup::triggered, this, &CMonitorToolBar::onFrameButtonClick);
    for (QToolButton* button : {m_ui.stop, m_ui.capture, m_ui.record, m_ui.audio})
        connect(button, &QToolButton::clicked, this, &CMonitorToolBar::OnWndBtnClicked);
    connect(m_ui.voice->Slider(), &QSlider::valueChanged, this, &CMonitorToolBar::voiceChanged);
}

// Defined here, where CVoiceControl and QMenu are complete types, as deleting them through the
// unique_ptr members requires.
CMonitorToolBar::~CMonitorToolBar() = default;

QToolButton* CMonitorToolBar::textButton(const QString& objectName, const QString& textKey,
                                         const QString& icon, int width)
{
    auto* button = new QToolButton(this);
    button->setObjectName(objectName);
    button->setFocusPolicy(Qt::NoFocus);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setIcon(QIcon(icon));
    button->setIconSize(QSize(16, 16));
    // Translated once, here: a language file loaded later does not change the bar.
    button->setText(TranslateText(textKey));
    // The text may be cut at a narrow width; the tip always says it whole.
    button->setToolTip(TranslateText(textKey));
    QFont bold = button->font();
    bold.setBold(true);
    button->setFont(bold);
    button->setFixedSize(width, 25);
    return button;
}

QToolButton* CMonitorToolBar::splitButton(const QString& objectName, QAction* action)
{
    auto* button = new QToolButton(this);
    button->setObjectName(objectName);
    button->setFocusPolicy(Qt::NoFocus);
    // The button takes its checkable and checked state from the action, so it follows the
    // exclusive group when another split is chosen.
    button->setDefaultAction(action);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setFixedSize(41, 25);
    return button;
}

// Runs when the user picks a split, from a button or the More menu, but not when SetShowWndNo
// checks an action, so the owner can mark a split without getting a signal back. Picking the split
// already checked still emits its number again.
void CMonitorToolBar::onFrameButtonClick(QAction* action)
{
    if (action)
        emit changePageNum(action->data().toInt());
}

// One slot serves four buttons and tells them apart by sender(), so a direct call, which has no
// sender, does nothing.
void CMonitorToolBar::OnWndBtnClicked()
{
    QObject* from = sender();
    if (!from)
        return;
    if (from == m_ui.stop) {
        emit wndBtnClicked(WND_BTN_STOP);
    } else if (from == m_ui.capture) {
        emit wndBtnClicked(WND_BTN_CAPTURE);
    } else if (from == m_ui.record) {
        // clicked arrives after the button has toggled, so isChecked() is the new state. The icon
        // is updated before the signal goes out, so a receiver can still correct it with
        // setWndBtnState.
        setWndBtnState(WND_BTN_RECORD, m_ui.record->isChecked() ? 1 : 0);
        emit wndBtnClicked(WND_BTN_RECORD);
    } else if (from == m_ui.audio) {
        setWndBtnState(WND_BTN_AUDIO, m_ui.audio->isChecked() ? 1 : 0);
        emit wndBtnClicked(WND_BTN_AUDIO);
    }
}

// Any non-zero nState means on, and button types other than record and audio are ignored.
// setChecked does not emit clicked, so calling this from outside sends no wndBtnClicked.
void CMonitorToolBar::setWndBtnState(Btn_type_EX btnType, int nState)
{
    const bool on = nState != 0;
    if (btnType == WND_BTN_RECORD) {
        m_ui.record->setIcon(QIcon(on ? QStringLiteral(":/resources/images/record.png")
                                      : QStringLiteral(":/resources/images/unrecord.png")));
        m_ui.record->setChecked(on);
    } else if (btnType == WND_BTN_AUDIO) {
        m_ui.audio->setIcon(QIcon(on ? QStringLiteral(":/resources/images/audio.png")
                                     : QStringLiteral(":/resources/images/unaudio.png")));
        m_ui.audio->setChecked(on);
        m_ui.volume->setEnabled(on);
    }
}

// The slider clamps nValue to its range, and a value that differs from the current one reaches
// voiceChanged just as a drag does.
void CMonitorToolBar::setVoiceValue(int nValue)
{
    m_ui.voice->Slider()->setValue(nValue);
}

int CMonitorToolBar::VoiceValue() const
{
    return m_ui.voice->Slider()->value();
}

void CMonitorToolBar::SetShowWndNo(int nNum)
{
    // Unchecks only the button; its action keeps its state until another action in the group is
    // checked.
    if (m_currentSplit)
        m_currentSplit->setChecked(false);

    const std::pair<int, std::pair<QToolButton*, QAction*>> buttons[] = {
        {1, {m_ui.split1, m_ui.split1Action}},   {4, {m_ui.split4, m_ui.split4Action}},
        {6, {m_ui.split6, m_ui.split6Action}},   {8, {m_ui.split8, m_ui.split8Action}},
        {9, {m_ui.split9, m_ui.split9Action}},   {16, {m_ui.split16, m_ui.split16Action}}};
    for (const auto& [number, pair] : buttons) {
        if (number == nNum) {
            pair.second->setChecked(true);
            // Needed when the same split is set twice: the button was unchecked above, but its
            // action is still checked, so checking that again changes nothing and would leave the
            // button unmarked.
            pair.first->setChecked(true);
            m_currentSplit = pair.first;
            return;
        }
    }
    // These two have no button of their own, so only the menu entry is checked, and the group
    // unchecks the previous action.
    if (nNum == 25)
        m_ui.split25Action->setChecked(true);
    else if (nNum == 36)
        m_ui.split36Action->setChecked(true);
}

void CMonitorToolBar::SetToolBtnEnable(bool enable)
{
    for (QToolButton* button : {m_ui.stop, m_ui.capture, m_ui.record, m_ui.audio})
        button->setEnabled(enable);
    // Enabling the bar with audio off leaves volume disabled. The split buttons and the More menu
    // are not affected by this method.
    m_ui.volume->setEnabled(enable && m_ui.audio->isChecked());
}
