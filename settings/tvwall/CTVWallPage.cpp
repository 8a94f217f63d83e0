/*
 * Hosts the TV wall with a side stack for a decoder output's settings and its remote sources, and
 * a bottom bar that saves the layout. The constructor builds the form, loads the wall, connects
 * the signals, fills the lists and starts in layout mode. Replies from CConfigureHandle arrive
 * through queued connections, and requests still open are forgotten when the page is destroyed.
 * Screen divisions go out through that handle, and the wall is then redrawn from the count held in
 * the data store. CTVWall does the file work, while this page tells the operator about failures
 * and logs a successful save.
 */
#include "settings/tvwall/CTVWallPage.h"

#include "core/hub/CRuntimeState.h"
#include "core/hub/ProcessCmd.h"
#include "core/lang/CInitLanguage.h"
#include "core/store/CDataManager.h"
#include "liveview/handles/CConfigureHandle.h"
#include "liveview/tour/CMyTreeForChTour.h"
#include "shell/widgets/CPromptService.h"
#include "shell/widgets/FileProblemNotice.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// Takes a lookup key, not display text; a changed spelling asks for a different translation.
QString Tr(const char* key) { return CInitLanguage::Instance()->Translate(QString::fromUtf8(key)); }

// Makes an empty label whose object name is its only handle: TranslateTexts finds it by that name
// and sets the text.
QLabel* Label(QWidget* parent, const char* name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

QComboBox* Combo(QWidget* parent, const char* name)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    return box;
}

QLineEdit* Edit(QWidget* parent, const char* name)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    return edit;
}

QPushButton* Button(QWidget* parent, const char* name, int width, int height)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setFixedSize(width, height);
    return button;
}

QCheckBox* Toggle(QWidget* parent, const char* name)
{
    auto* toggle = new QCheckBox(parent);
    toggle->setObjectName(QString::fromLatin1(name));
    toggle->setMinimumSize(31, 17);
    return toggle;
}

}  // namespace

CTVWallPage::CTVWallPage(QWidget* parent) : QWidget(parent), m_buffer(std::make_unique<DECODER_OUTPUT_RECORD>())
{
    setObjectName(QStringLiteral("CTVWallPage"));
    // Must come first, as everything below uses the widgets it creates, the wall included.
    BuildForm();
    m_TVWall->loadFromXML(wallFile());
    // Damage found only now (the start-up tells what it finds): the operator sees why the wall
    // is empty.
    TellFileProblems(this, false);

    // The validators limit what can be typed, but a field may still be left empty, which Qt treats
    // as unfinished input. Each validator is owned by its field.
    m_leCfgNum->setValidator(new QIntValidator(1, 999, m_leCfgNum));
    m_lePort->setValidator(new QIntValidator(1, 65535, m_lePort));
    m_lePreset->setValidator(new QIntValidator(1, 99999, m_lePreset));

    connect(m_TVWall, &CTVWall::channelFocused, this, &CTVWallPage::changeFocusedChannel);
    connect(m_TVWall, &CTVWall::screenNumChanged, this, &CTVWallPage::screenNumChanged);
    CConfigureHandle* handle = CConfigureHandle::Instance();
    // The handle signals from the reply pump; the slots run in the GUI thread.
    connect(handle, &CConfigureHandle::updateDigiChTourCfg, this, &CTVWallPage::OnOutputRead, Qt::QueuedConnection);
    connect(handle, &CConfigureHandle::digiChTourSeted, this, &CTVWallPage::OnOutputWritten, Qt::QueuedConnection);
    connect(handle, &CConfigureHandle::sig_deviceLogined, this, &CTVWallPage::deviceLogined, Qt::QueuedConnection);
    connect(handle, &CConfigureHandle::refreshDecodeScreenDiv, this, &CTVWallPage::refreshDecodeScreenDiv,
            Qt::QueuedConnection);
    connect(m_treeChannelList, &CMyTreeForChTour::itemDroped, this, &CTVWallPage::onDropEvent);
    connect(m_treeChannelList, &QTreeWidget::doubleClicked, this, &CTVWallPage::onRomoteChannelModeUI);
    connect(m_treeChannelList, &QTreeWidget::itemClicked, this, &CTVWallPage::OnTreeItemClicked);
    // Connected before the lists are filled below. The first item added to an empty combo box
    // moves its index from -1 to 0, so onLinkModeChanged already runs during construction and has
    // to cope with a half-filled form.
    connect(m_cbLinkMode, qOverload<int>(&QComboBox::currentIndexChanged), this, &CTVWallPage::onLinkModeChanged);
    connect(m_cbRmDev, qOverload<int>(&QComboBox::currentIndexChanged), this, &CTVWallPage::onRomoteDeviceSelected);
    connect(m_saveBtn, &QPushButton::clicked, this, &CTVWallPage::on_m_saveBtn_clicked);
    connect(m_cancelBtn, &QPushButton::clicked, this, &CTVWallPage::on_m_cancelBtn_clicked);
    connect(m_applyBtn, &QPushButton::clicked, this, &CTVWallPage::on_m_applyBtn_clicked);
    connect(m_tourCancelBtn, &QPushButton::clicked, this, &CTVWallPage::on_m_tourCancelBtn_clicked);
    connect(m_determineBtn, &QPushButton::clicked, this, &CTVWallPage::on_m_determineBtn_clicked);
    connect(m_remoteCancelBtn, &QPushButton::clicked, this, &CTVWallPage::on_m_remoteCancelBtn_clicked);

    for (const char* key : {"The real-time", "Real-time", "Defalut", "Fluent", "The most fluent"})
        m_cbDecodePolicy->addItem(Tr(key));
    // Selects the third entry, "Defalut"; without this the first item added would stay selected.
    m_cbDecodePolicy->setCurrentIndex(2);
    for (const char* key : {"Only Video", "Only Audio", "Video & Audio"})
        m_cbAVDecode->addItem(Tr(key));
    for (const char* key : {"Single", "multiple"})
        m_cbLinkMode->addItem(Tr(key));
    for (const char* key : {"MainStream", "SubStream"})
        m_cbStreamType->addItem(Tr(key));
    m_cbProtocol->addItems({QStringLiteral("TCP"), QStringLiteral("UDP")});
    for (const char* key : {"IPC", "Rtsp", "Pexa300", "RtspSony", "RtspHuangHe", "NCPT_BELL", "VIVOTECK", "RtspSANYO",
                            "RtspSANSUMG", "RtspXWRJ"})
        m_cbDevType->addItem(Tr(key));
    rightStack->setCurrentIndex(0);
    // Sets the form for the first link mode explicitly, so the starting state does not hang on the
    // signal sent while the list was filled.
    onLinkModeChanged(0);
    // Hides the side stack and shows the bottom bar, which fits the wall's starting state as a
    // layout to edit.
    changeEditMode(EDITMODE_TVWALL);
    TranslateTexts();
}

CTVWallPage::~CTVWallPage()
{
    // Replies still on their way are of no use to anyone once the page is gone.
    CConfigureHandle* handle = CConfigureHandle::Instance();
    // Reads and writes are tracked in separate maps, both keyed by the id the handle knows the
    // request by, so both have to be walked.
    for (const auto& [id, target] : m_reads)
        handle->ForgetBuffer(id);
    for (const auto& [id, target] : m_writes)
        handle->ForgetBuffer(id);
}

// With no configuration folder the name is empty. loadFromXML and savetoXML turn that down with
// XML_BAD_ARG, so no TVWall.xml lands in the working directory, and pressing Save then shows the
// warning.
QString CTVWallPage::wallFile()
{
    const QString folder = CDataManager::Instance()->m_configDir;
    return folder.isEmpty() ? QString() : QDir(folder).filePath(QStringLiteral("TVWall.xml"));
}

// Stacks a top strip of 30 pixels, the wall beside the side stack, and a button bar of 36 pixels.
// The stretch factors give spare room to the wall, while the strips and the stack keep their fixed
// size.
void CTVWallPage::BuildForm()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    top = new QFrame(this);
    top->setObjectName(QStringLiteral("top"));
    top->setFixedHeight(30);
    column->addWidget(top);

    auto* middle = new QHBoxLayout;
    middle->setContentsMargins(0, 0, 0, 0);
    middle->setSpacing(0);
    m_TVWall = new CTVWall(this);
    middle->addWidget(m_TVWall, 1);
    rightStack = new QStackedWidget(this);
    rightStack->setObjectName(QStringLiteral("rightStack"));
    // Room for a label and its field side by side ("Decode policy" and "Video and audio").
    rightStack->setFixedWidth(250);
    // Both pages are made without a parent and get one when added to the stack. Their order fixes
    // the indexes: 0 is the output page, 1 the source page.
    stackpage1 = BuildOutputPage();
    stackpage2 = BuildSourcePage();
    rightStack->addWidget(stackpage1);
    rightStack->addWidget(stackpage2);
    middle->addWidget(rightStack);
    column->addLayout(middle, 1);

    bottom = new QFrame(this);
    bottom->setObjectName(QStringLiteral("bottom"));
    bottom->setFixedHeight(36);
    auto* buttons = new QHBoxLayout(bottom);
    buttons->addStretch(1);
    m_saveBtn = Button(bottom, "m_saveBtn", 100, 24);
    m_cancelBtn = Button(bottom, "m_cancelBtn", 100, 24);
    buttons->addWidget(m_saveBtn);
    buttons->addWidget(m_cancelBtn);
    column->addWidget(bottom);
}

// Lays out the output settings in two columns. A label is placed at `row` and its field at
// `row++`, so the two share a line and the next pair starts below; moving the increment to the
// label would split them.
QWidget* CTVWallPage::BuildOutputPage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("stackpage1"));
    auto* grid = new QGridLayout(page);
    grid->setContentsMargins(4, 4, 4, 4);
    grid->setHorizontalSpacing(3);
    int row = 0;
    m_lbtagetChannel = Label(page, "m_lbtagetChannel");
    grid->addWidget(m_lbtagetChannel, row++, 0, 1, 2);
    grid->addWidget(Label(page, "m_lbEnable"), row, 0);
    m_checkable = Toggle(page, "m_checkable");
    grid->addWidget(m_checkable, row++, 1);
    grid->addWidget(Label(page, "m_lbDecodePolicy"), row, 0);
    m_cbDecodePolicy = Combo(page, "m_cbDecodePolicy");
    grid->addWidget(m_cbDecodePolicy, row++, 1);
    grid->addWidget(Label(page, "m_lbAVDecode"), row, 0);
    m_cbAVDecode = Combo(page, "m_cbAVDecode");
    grid->addWidget(m_cbAVDecode, row++, 1);
    grid->addWidget(Label(page, "m_lbLinkMode"), row, 0);
    m_cbLinkMode = Combo(page, "m_cbLinkMode");
    grid->addWidget(m_cbLinkMode, row++, 1);
    m_lbCfgNum = Label(page, "m_lbCfgNum");
    grid->addWidget(m_lbCfgNum, row, 0);
    m_leCfgNum = Edit(page, "m_leCfgNum");
    grid->addWidget(m_leCfgNum, row++, 1);
    m_lbStayTime = Label(page, "m_lbStayTime");
    grid->addWidget(m_lbStayTime, row, 0);
    m_spStayTime = new QSpinBox(page);
    m_spStayTime->setObjectName(QStringLiteral("m_spStayTime"));
    grid->addWidget(m_spStayTime, row++, 1);
    grid->addWidget(Label(page, "m_lbChannelList"), row++, 0, 1, 2);
    m_treeChannelList = new CMyTreeForChTour(page);
    m_treeChannelList->setObjectName(QStringLiteral("m_treeChannelList"));
    m_treeChannelList->setColumnCount(2);
    m_treeChannelList->setColumnWidth(0, 20);
    // The header is hidden below, but it still governs the column widths, so this keeps both
    // columns as wide as their contents.
    m_treeChannelList->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_treeChannelList->setHeaderHidden(true);
    m_treeChannelList->setRootIsDecorated(false);
    grid->addWidget(m_treeChannelList, row++, 0, 1, 2);
    m_applyBtn = Button(page, "m_applyBtn", 76, 24);
    m_tourCancelBtn = Button(page, "m_tourCancelBtn", 76, 24);
    grid->addWidget(m_applyBtn, row, 0);
    grid->addWidget(m_tourCancelBtn, row++, 1);
    return page;
}

// Lays out the fields that describe a remote source. The page is returned without a parent, and
// the caller hands it to the stack.
QWidget* CTVWallPage::BuildSourcePage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("stackpage2"));
    auto* grid = new QGridLayout(page);
    grid->setContentsMargins(4, 4, 4, 4);
    grid->setHorizontalSpacing(3);
    int row = 0;
    grid->addWidget(Label(page, "m_lbRemotCfg"), row++, 0, 1, 2);
    // Captures `row` by reference, so each call fills one line and moves the following ones down.
    // The label goes by name only, and its text comes from TranslateTexts.
    auto pair = [&](const char* label, QWidget* field) {
        grid->addWidget(Label(page, label), row, 0);
        grid->addWidget(field, row++, 1);
    };
    m_leCfgName = Edit(page, "m_leCfgName");
    pair("m_lbCfgName", m_leCfgName);
    m_cbDevType = Combo(page, "m_cbDevType");
    pair("m_lbDevType", m_cbDevType);
    m_cbRmDev = Combo(page, "m_cbRmDev");
    pair("m_lbRmDev", m_cbRmDev);
    m_leIP = Edit(page, "m_leIP");
    // Each 0 in the mask is an optional digit and the blank after the semicolon fills unused
    // places. QLineEdit::text() drops the blanks but keeps the dots, so an untouched field returns
    // "..." and isEmpty() is false for it.
    m_leIP->setInputMask(QStringLiteral("000.000.000.000; "));
    pair("m_lbIP", m_leIP);
    m_lePort = Edit(page, "m_lePort");
    pair("m_lbPort", m_lePort);
    m_cbRmChannel = Combo(page, "m_cbRmChannel");
    // Editable, so a channel can be typed that the list does not offer.
    m_cbRmChannel->setEditable(true);
    pair("m_lbRmChannel", m_cbRmChannel);
    m_cbStreamType = Combo(page, "m_cbStreamType");
    pair("m_lbStreamType", m_cbStreamType);
    m_cbProtocol = Combo(page, "m_cbProtocol");
    pair("m_lbProtocol", m_cbProtocol);
    // Built by hand because this line holds two widgets, the number and its switch, where `pair`
    // takes one.
    grid->addWidget(Label(page, "m_lbPreset"), row, 0);
    auto* preset = new QHBoxLayout;
    m_lePreset = Edit(page, "m_lePreset");
    m_presetEnable = Toggle(page, "m_presetEnable");
    preset->addWidget(m_lePreset);
    preset->addWidget(m_presetEnable);
    grid->addLayout(preset, row++, 1);
    m_leUserName = Edit(page, "m_leUserName");
    pair("m_lbUserName", m_leUserName);
    m_lePassword = Edit(page, "m_lePassword");
    m_lePassword->setEchoMode(QLineEdit::Password);
    pair("m_lbPassword", m_lePassword);
    m_determineBtn = Button(page, "m_determineBtn", 76, 20);
    m_remoteCancelBtn = Button(page, "m_remoteCancelBtn", 76, 20);
    grid->addWidget(m_determineBtn, row, 0);
    grid->addWidget(m_remoteCancelBtn, row++, 1);
    return page;
}

// Sets the texts of labels and buttons from the language table. It relies on BuildForm having run,
// since labels are looked up by object name and buttons through their members.
void CTVWallPage::TranslateTexts()
{
    const std::pair<const char*, const char*> texts[] = {
        {"m_lbEnable", "TVWall.Enable"},
        {"m_lbDecodePolicy", "TVWall.Decode policy"},
        {"m_lbAVDecode", "TVWall.AVDecode"},
        {"m_lbLinkMode", "TVWall.Link mode"},
        {"m_lbCfgNum", "TVWall.No."},
        {"m_lbStayTime", "TVWall.StayTime(s)"},
        {"m_lbChannelList", "TVWall.Remote channel"},
        {"m_lbRemotCfg", "TVWall.RemoteConfigure:"},
        {"m_lbCfgName", "TVWall.ConfigureName:"},
        {"m_lbDevType", "TVWall.DeviceType:"},
        {"m_lbRmDev", "TVWall.DeviceName:"},
        {"m_lbIP", "TVWall.IPAddress:"},
        {"m_lbPort", "TVWall.Port:"},
        {"m_lbRmChannel", "TVWall.RemoteChannel:"},
        {"m_lbStreamType", "TVWall.StreamType:"},
        {"m_lbProtocol", "TVWall.Protocol:"},
        {"m_lbPreset", "TVWall.Preset:"},
        {"m_lbUserName", "TVWall.UserName:"},
        {"m_lbPassword", "TVWall.Password:"},
    };
    for (const auto& [name, key] : texts) {
        // findChild searches the whole tree below the page, so it also reaches labels inside the
        // stack. A name that matches nothing is skipped without notice, so renaming a label in the
        // builders means renaming it in the table as well.
        if (auto* label = findChild<QLabel*>(QString::fromLatin1(name)))
            label->setText(Tr(key));
    }
    m_saveBtn->setText(Tr("TVWall.Save"));
    m_cancelBtn->setText(Tr("TVWall.Cancel"));
    m_applyBtn->setText(Tr("TVWall.Apply"));
    m_tourCancelBtn->setText(Tr("TVWall.Cancel"));
    m_determineBtn->setText(Tr("TVWall.Determine"));
    m_remoteCancelBtn->setText(Tr("TVWall.Cancel"));
    // Qt shows a placeholder only while the field is empty, so the hint vanishes with the first
    // character typed.
    m_lePassword->setPlaceholderText(Tr("TVWall.Unchanged"));
}

// Takes translation keys for title and text, not finished sentences; both are translated here.
// `error` only chooses the icon, critical or warning, and OK is the one button.
void CTVWallPage::Warn(const QString& titleKey, const QString& textKey, bool error)
{
    CInitLanguage* lang = CInitLanguage::Instance();
    CPromptService::Instance().Message(this, error ? QMessageBox::Critical : QMessageBox::Warning, lang->Translate(titleKey),
                                       lang->Translate(textKey), QMessageBox::Ok);
}

// Switches the page between its two faces. In layout mode the canvas can be edited and the Save
// bar shows; in tour mode the canvas is locked and the side stack appears with its Apply and
// Cancel buttons. What is typed in the fields is not touched.
void CTVWallPage::changeEditMode(EDITMODE mode)
{
    const bool edit = mode == EDITMODE_TVWALL;
    m_TVWall->changeEditMode(edit);
    rightStack->setVisible(!edit);
    m_applyBtn->setVisible(!edit);
    m_tourCancelBtn->setVisible(!edit);
    bottom->setVisible(edit);
}

void CTVWallPage::on_m_saveBtn_clicked()
{
    // The wall publishes its decoders to the store inside this call when the write succeeds, so
    // whoever receives updateDecorderSetting below finds the new set there.
    const int result = m_TVWall->savetoXML(wallFile());
    // The layout that could not be written is still on the screen; the operator is told, and
    // nothing is published or logged as done.
    if (result != 0) {
        Warn(QStringLiteral("Prompt"), QStringLiteral("TVWall.The TV wall could not be saved!"), true);
        return;
    }
    emit updateDecorderSetting();
    PROCESS_MSG line = PROCESS_MSG::Make(NOTICE_LOG_LINE, MSG_KIND_NOTICE);
    line.Set(MsgLogLine::LineKind, MsgLogLine::kOperationLine);
    // Whole seconds since the epoch, not milliseconds, to fit the 32-bit field.
    line.Set(MsgLogLine::Time, static_cast<int32_t>(QDateTime::currentSecsSinceEpoch()));
    // Translated now, so the log line keeps the language in use at the time of saving.
    line.SetText(Tr("Tip.Edit TVwall configure!").toStdString());
    CRuntimeState::Instance()->PushMessage(line);
}

// Handles a new screen count chosen for a decoder on the wall. `count` is what the operator
// picked; the store keeps the count known for the device.
void CTVWallPage::screenNumChanged(ulong decoderId, int count)
{
    const int id = static_cast<int>(decoderId);
    if (CDataManager::Instance()->GetDeviceState(id) != DEVICE_STATE_LOGGED_IN) {
        Warn(QStringLiteral("Prompt"),
             QStringLiteral("The device has been dropped or logined out!\nPlease login the device first!"));
        // Leaves `num` at 0, which makes the wall fall back to the division in the data store. If
        // a monitor was switched to 4 screens and the store holds 1, it shows 1 again.
        m_TVWall->changeScreenNum(decoderId);
    }
    CConfigureHandle::Instance()->SetDecoderScreenDiv(id, count, 0);
}

// Runs when the handle reports a decoder's division. The signal carries only the id, so the count
// is taken from the data store by changeScreenNum, whose `num` stays 0.
void CTVWallPage::refreshDecodeScreenDiv(int decoderId)
{
    // Asks whether a count is stored at all, since the count alone could not tell a missing entry
    // from a stored 0.
    if (CDataManager::Instance()->HasDecoderScreenNum(decoderId))
        m_TVWall->changeScreenNum(static_cast<ulong>(static_cast<uint32_t>(decoderId)));
    else
        Warn(QStringLiteral("error"), QStringLiteral("Get screen division failed!"), true);
}
