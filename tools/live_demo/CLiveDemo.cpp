/*
 * Runs a live video window against simulated or external devices. Start prepares a temporary
 * store, adds the devices, loads the engine, builds the grid and sends the logins. Engine messages
 * are queued in the hub and handled by DispatchMessages on this object's thread: once each device
 * has answered its login, channels are dealt out to cells, and live results, connection losses and
 * a frame timer move each cell between its states. When no cell is waiting any more, sig_settled
 * is emitted once. Shutdown takes everything down in a fixed order and also cleans up after a
 * failed Start.
 */
#include "tools/live_demo/CLiveDemo.h"

#include "core/cipher/CCipherKey.h"
#include "core/hub/CRuntimeState.h"
#include "core/hub/ProcessCmd.h"
#include "core/log/CLogManager.h"
#include "core/store/CDataManager.h"
#include "core/store/FixedText.h"
#include "engine/decode/CDecodeChannelManage.h"
#include "engine/render/CWndInfo.h"
#include "engine/render/NewPlayer.h"
#include "engine/router/CLogicMdl.h"
#include "engine/sdk/CSdkManager.h"
#include "liveview/handles/CRealPlayHandle.h"
#include "panelux/CPanelux.h"
#include "tools/devsim/core/CDeviceSimulator.h"

#include <QCoreApplication>
#include <QDir>
#include <QMainWindow>
#include <QSettings>
#include <QTextStream>
#include <QTimer>

#include <chrono>
#include <functional>
#include <set>

namespace {

constexpr int kQarnFactory = 0;      // Qarnsdk in the run tree's SDKInfo.xml: devsim's family
constexpr int kDecodeChannels = 80;  // the program's pool
const char* const kOperator = "demo";

QTextStream& Out()
{
    static QTextStream out(stdout);
    return out;
}
QTextStream& Err()
{
    static QTextStream err(stderr);
    return err;
}

// Keeps the GUI thread's events flowing until `done` or the real-time bound; true when done.
bool PumpUntil(const std::function<bool()>& done, int ms)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done() && std::chrono::steady_clock::now() < until) {
        // Queued calls such as DispatchMessages run in here, so the condition can come true while
        // this function blocks its caller.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // Waits briefly when the hub has no message queued, which keeps the loop from spinning;
        // with messages pending it goes straight back to the event loop.
        if (CRuntimeState* hub = CRuntimeState::Instance(); hub->PendingMessageCount() == 0)
            hub->WaitForMessage(10);
    }
    // Asked once more after the loop, so a condition met just as the time ran out still counts.
    return done();
}

}  // namespace

CLiveDemo::CLiveDemo(LiveDemoOptions options, QObject* parent) : QObject(parent), m_options(std::move(options))
{
    m_cells.resize(CRuntimeState::kLiveWindows);
}

CLiveDemo::~CLiveDemo()
{
    Shutdown();
}

bool CLiveDemo::Start(QString* error)
{
    CRuntimeState::Instance();  // the hub exists before any engine thread
    // The order matters: devices are added to the store, so the store comes first. The first
    // failure ends the chain, and Shutdown then copes with a half-started state through
    // m_engineUp.
    if (!StartStore(error) || !StartDevices(error) || !StartEngine(error)) {
        Shutdown();
        return false;
    }
    BuildWindow();
    // The logins go out last because their answers lead to AssignCells, which writes into the grid
    // that BuildWindow makes.
    SendLogins();
    return true;
}

bool CLiveDemo::StartStore(QString* error)
{
    // Everything the engine writes (device list, settings, recordings, pictures) stays in a
    // folder of this run that is removed at exit.
    QDir root(m_root.path());
    if (!m_root.isValid() || !root.mkpath(QStringLiteral("bin")) ||
        !root.mkpath(QStringLiteral("User/%1").arg(QLatin1String(kOperator))) ||
        !root.mkpath(QStringLiteral("pictures")) || !root.mkpath(QStringLiteral("records"))) {
        *error = QStringLiteral("cannot create a temporary operator folder");
        return false;
    }
    if (!CCipherKey::LoadOrCreate(root.filePath(QStringLiteral("User/Config.ini")))) {
        *error = QStringLiteral("cannot create the password key of the temporary folder");
        return false;
    }
    CDataManager* store = CDataManager::Instance();
    store->SetProgramDir(root.filePath(QStringLiteral("bin")));
    if (!store->SetOperator(QString::fromLatin1(kOperator), root.filePath(QStringLiteral("User")))) {
        *error = QStringLiteral("cannot use the temporary operator folder");
        return false;
    }
    store->GetUserInfo()->UserPower = (1 << RIGHT_REAL_MONITOR) | (1 << RIGHT_PTZ);  // the demo's operator watches live video
    {
        // The inner block ends the life of the QSettings object, which writes its values to the
        // file as it is destroyed; ReadConfig below then finds both paths on disk.
        QSettings ini(root.filePath(QStringLiteral("User/%1/Config.ini").arg(QLatin1String(kOperator))),
                      QSettings::IniFormat);
        ini.setValue(QStringLiteral("Storage/PicturePath"), root.absoluteFilePath(QStringLiteral("pictures")));
        ini.setValue(QStringLiteral("Storage/HandleRecordPath"), root.absoluteFilePath(QStringLiteral("records")));
    }
    if (!store->ReadConfig()) {
        *error = QStringLiteral("cannot read the temporary operator's settings");
        return false;
    }
    return true;
}

int CLiveDemo::StoreDevice(const QString& name, const QString& address, const QString& label, uint16_t port,
                           int channels, QString* error)
{
    DEVICE_INFO d{};
    CopyFixedText(d.DevName, name.toUtf8().constData());
    CopyFixedText(d.Adress, address.toLatin1().constData());
    CopyFixedText(d.UserName, m_options.user.toUtf8().constData());
    CopyFixedText(d.PassWord, m_options.password.toUtf8().constData());
    d.Port = port;
    d.TotalChannel = channels;
    d.AlarmChannel = 4;
    d.DevType = DEVICE_TYPE_DVR;
    d.DevFac = kQarnFactory;
    d.bIp = DEVICE_LOGIN_IP;
    const int id = CDataManager::Instance()->AddDevice(&d);
    // Ids from the store are positive; this function turns a refusal into 0, which its callers
    // test for.
    if (id <= 0) {
        *error = QStringLiteral("the store refused device %1").arg(name);
        return 0;
    }
    m_devices.push_back(Device{id, QStringLiteral("%1 (%2:%3)").arg(name, label).arg(port)});
    return id;
}

bool CLiveDemo::StartDevices(QString* error)
{
    // With external devices no simulator is created, and m_simulator stays null. The address is
    // what the store gets, while the host appears in messages.
    if (!m_options.external.empty()) {
        int n = 0;
        for (const LiveDemoDevice& e : m_options.external) {
            if (StoreDevice(QStringLiteral("devsim %1").arg(++n), e.address, e.host, e.port, m_options.channels, error) == 0)
                return false;
        }
        return true;
    }
    m_simulator = std::make_unique<devsim::CDeviceSimulator>();
    for (int i = 1; i <= m_options.devices; ++i) {
        // Each device on an address of its own, as in an installation (the device list keeps
        // one device per address): 127.0.0.1, 127.0.0.2 and so on.
        devsim::DeviceSpec spec;
        spec.name = "dvr" + std::to_string(i);
        spec.host = "127.0.0." + std::to_string(i);
        spec.channels = m_options.channels;
        spec.serial = "SIM" + std::to_string(100000 + i);
        // The same user and password go into the stored device below, so the engine's login
        // matches the simulated account.
        spec.accounts.push_back({m_options.user.toStdString(), m_options.password.toStdString()});
        std::string why;
        if (!m_simulator->AddDevice(spec, why)) {
            *error = QStringLiteral("the device simulator cannot start %1: %2")
                         .arg(QString::fromStdString(spec.name), QString::fromStdString(why));
            return false;
        }
        // Asked after AddDevice, because the spec set no port here and the simulator knows which
        // one the device got.
        const uint16_t port = m_simulator->Port(spec.name);
        const QString address = QString::fromStdString(spec.host);
        if (StoreDevice(QStringLiteral("Sim DVR %1").arg(i), address, address, port, spec.channels, error) == 0)
            return false;
    }
    return true;
}

bool CLiveDemo::StartEngine(QString* error)
{
    // Warnings are printed to stderr, so a run in a terminal shows them beside the demo's own
    // errors.
    CSdkManager::SetWarningPresenter([](const QString& title, const QString& text) {
        Err() << title << ": " << text << Qt::endl;
    });
    CSdkManager* registry = CSdkManager::Instance();  // SDK/ beside the program
    registry->LoadAll();
    // Both libraries are required, the device adapter for the connection and the play library for
    // the picture, so a lack of either ends the start here with the folder that was searched.
    if (!registry->GetNetSdk(kQarnFactory) || !registry->GetPlaySdk(0)) {
        *error = QStringLiteral("%1 lacks the device adapter or the play library; build them first (scripts/run does)")
                     .arg(registry->SdkFolder());
        return false;
    }
    NewPlayer::Instance();  // the frame delivery lives on the GUI thread
    if (!CDecodeChannelManage::Instance()->CreateChannels(kDecodeChannels)) {
        *error = QStringLiteral("cannot create the decode channels");
        return false;
    }
    CLogicMdl* router = CRuntimeState::Instance()->GetLogic();
    router->SetUiCallback(&CLiveDemo::OnLogicMessage, this);
    // Set last: until then DispatchMessages and CheckFrames return at once, and Shutdown skips
    // closing windows and stopping engine threads.
    m_engineUp = true;
    return true;
}

void CLiveDemo::BuildWindow()
{
    CPanelux::SetLanguageFile(QCoreApplication::applicationDirPath() + QStringLiteral("/../Language/English.ini"));
    m_window = std::make_unique<QMainWindow>();
    m_window->setWindowTitle(QStringLiteral("Orvane3 live video demo"));
    m_window->resize(1200, 760);
    m_grid = new CPanelux(m_window.get(), WND_TYPE_LIVE, CRuntimeState::kLiveWindows);
    m_window->setCentralWidget(m_grid);
    m_grid->SetShowWndNo(m_options.cells);
    CRuntimeState* hub = CRuntimeState::Instance();
    // All live windows get their widget registered, also those beyond the cells shown. CheckFrames
    // later compares against these same widgets to find the cell a picture was drawn in.
    for (int i = 0; i < CRuntimeState::kLiveWindows; ++i)
        hub->SetLiveWndHandle(static_cast<QWidget*>(m_grid->GetHWND(i)), i);
    hub->SetLiveWndCount(m_options.cells);
    for (int i = 0; i < m_options.cells; ++i)
        m_grid->SetMessage(i, QStringLiteral("Connecting..."));

    // Looks for first pictures every 50 ms, until CheckSettled stops it.
    m_frameTimer = new QTimer(this);
    m_frameTimer->setInterval(50);
    connect(m_frameTimer, &QTimer::timeout, this, &CLiveDemo::CheckFrames);
    m_frameTimer->start();
}

void CLiveDemo::SendLogins()
{
    CRuntimeState* hub = CRuntimeState::Instance();
    for (const Device& d : m_devices) {
        PROCESS_MSG m = PROCESS_MSG::Make(CMD_LOGIN_DEVICE, MSG_KIND_REQUEST);
        m.Set(MsgLogin::DeviceId, d.id);
        // The request is stored in the hub before it is posted; when the reply comes,
        // DispatchMessages takes it back by the reply's id to learn which device was meant.
        hub->PushRequest(&m);
        hub->GetLogic()->PostUiMessage(m);
    }
}

// ---- The main window's message spine --------------------------------------------------------

int CLiveDemo::OnLogicMessage(const MODULE_MSG* msg, void* user)
{
    auto* demo = static_cast<CLiveDemo*>(user);
    if (!demo || !msg)
        return 0;
    // The engine may call this from a thread of its own, so nothing of the demo is touched here:
    // the message goes into the hub's queue, and the queued call below handles it on the demo's
    // thread.
    CRuntimeState::Instance()->PushMessage(msg->msg);
    QMetaObject::invokeMethod(demo, [demo] { demo->DispatchMessages(); }, Qt::QueuedConnection);
    return 0;
}

void CLiveDemo::DispatchMessages()
{
    // A call queued earlier may still run after Shutdown has stopped the engine; it must then
    // leave the hub alone.
    if (!m_engineUp)
        return;
    CRuntimeState* hub = CRuntimeState::Instance();
    PROCESS_MSG msg;
    // One pass empties the queue, so the calls scheduled for the other messages may find nothing
    // left, which is harmless.
    while (hub->TakeFirstMessage(&msg) == 0) {
        if (msg.kind == MSG_KIND_REPLY) {
            PROCESS_MSG request;
            // A reply whose request is no longer stored is dropped, since nothing tells what it
            // answers.
            if (hub->TakeRequest(msg.id, &request) == 0)
                OnReply(msg, request);
        } else if (msg.kind == MSG_KIND_NOTICE) {
            if (msg.type == NOTICE_LIVE_RESULT)
                OnLiveResult(msg);
            else if (msg.type == NOTICE_DEVICE_STATE)
                OnDeviceState(msg);
        }
    }
}

void CLiveDemo::OnReply(const PROCESS_MSG& reply, const PROCESS_MSG& request)
{
    // Replies to other commands need no action here. During shutdown parked requests are not sent
    // again, as the windows are being closed.
    if (request.type == CMD_LOGIN_DEVICE)
        OnLoginReply(reply, request);
    else if (request.type == CMD_SVAC_CHECK && !m_shutDown)
        CRealPlayHandle::Instance()->ResendParked(request);
}

void CLiveDemo::OnLoginReply(const PROCESS_MSG& reply, const PROCESS_MSG& request)
{
    Device* d = FindDevice(request.Get(MsgLogin::DeviceId));
    // An unknown device or a second answer is ignored, so each device counts once toward the check
    // below.
    if (!d || d->answered)
        return;
    d->answered = true;
    // Results 0 and 1 both count as a successful login; anything else is reported as a failure.
    d->loggedIn = reply.result == 0 || reply.result == 1;
    if (d->loggedIn) {
        ORVANE_LOG(LOG_INFO, "logged in to %s", d->label.toUtf8().constData());
        if (m_options.verbose)
            Out() << "logged in to " << d->label << Qt::endl;
    } else {
        Err() << "cannot log in to " << d->label << " (result " << reply.result << ")" << Qt::endl;
    }
    // Cells are assigned after the last answer, so their order follows the device list and not the
    // speed of the logins.
    for (const Device& other : m_devices) {
        if (!other.answered)
            return;
    }
    AssignCells();
}

void CLiveDemo::AssignCells()
{
    if (m_cellsAssigned || m_shutDown)
        return;
    m_cellsAssigned = true;
    int index = 0;
    for (const Device& d : m_devices) {
        const CDataManager::DevicePtr stored = CDataManager::Instance()->GetDevice(d.id);
        // If the store no longer knows the device, the configured channel count stands in.
        const int channels = stored ? stored->TotalChannel : m_options.channels;
        // Channels fill the cells device by device: two devices of 4 channels and 6 cells give
        // cells 0 to 3 to the first device and cells 4 and 5 to channels 0 and 1 of the second. A
        // device whose login failed takes its cells too, so the failure is visible.
        for (int channel = 0; channel < channels && index < m_options.cells; ++channel, ++index) {
            Cell& c = m_cells[static_cast<size_t>(index)];
            c.device = d.id;
            c.channel = channel;
            if (d.loggedIn) {
                OpenCell(index);
            } else {
                c.state = CellState::Failed;
                c.problem = QStringLiteral("%1: login failed").arg(d.label);
                m_grid->SetMessage(index, QStringLiteral("Login failed"));
            }
        }
    }
    for (int i = index; i < m_options.cells; ++i)
        m_grid->SetMessage(i, QStringLiteral("No channel"));
    // Needed when no cell was opened, for example after all logins failed: no live result will
    // then arrive to trigger this check.
    CheckSettled();
}

void CLiveDemo::OpenCell(int index)
{
    Cell& c = m_cells[static_cast<size_t>(index)];
    // The state is set before the start request, because OnLiveResult accepts a result just for a
    // cell that is Opening.
    c.state = CellState::Opening;
    c.drawn = false;
    c.problem.clear();
    m_grid->SetMessage(index, QStringLiteral("Opening..."));
    // Stream 1 is the main stream and 2 the sub stream.
    const int stream = m_options.subStream ? 2 : 1;
    CRealPlayHandle::Instance()->StartRealPlay(c.device, c.channel, stream, index, WND_OPEN_OPERATOR, true);
}

void CLiveDemo::OnLiveResult(const PROCESS_MSG& notice)
{
    if (notice.Get(MsgLiveResult::AlarmWindow) != 0)
        return;
    const int index = notice.Get(MsgLiveResult::WindowIndex);
    if (index < 0 || index >= m_options.cells)
        return;
    Cell& c = m_cells[static_cast<size_t>(index)];
    // A late result must not change a cell that has moved on: if the connection was lost meanwhile
    // the cell is Lost, and its old result is dropped here. Device and channel have to match as
    // well.
    if (c.state != CellState::Opening || c.device != notice.Get(MsgLiveResult::DeviceId) ||
        c.channel != notice.Get(MsgLiveResult::Channel))
        return;
    const int result = notice.Get(MsgLiveResult::Result);
    if (result == 0) {
        c.state = CellState::Showing;
        m_grid->SetMessage(index, QString());
    } else {
        c.state = CellState::Failed;
        const Device* d = FindDevice(c.device);
        // Channels are stored from 0 and shown from 1, so channel 0 reads as "channel 1".
        c.problem = QStringLiteral("%1 channel %2: no video (result %3)")
                        .arg(d ? d->label : QString::number(c.device))
                        .arg(c.channel + 1)
                        .arg(result);
        m_grid->SetMessage(index, QStringLiteral("No video"));
        Err() << c.problem << Qt::endl;
    }
    // A failure can settle the demo at once, while a cell that now shows still waits for its first
    // picture in CheckFrames.
    CheckSettled();
}

void CLiveDemo::OnDeviceState(const PROCESS_MSG& notice)
{
    if (m_shutDown)
        return;
    const int device = notice.Get(MsgDeviceState::DeviceId);
    const int oldHandle = notice.Get(MsgDeviceState::OldLoginHandle);
    CRuntimeState* hub = CRuntimeState::Instance();
    // An old handle of 0 means the device is back; any other value is the login that was lost and
    // is passed on for the clean-up below.
    if (oldHandle == 0) {
        // Back again: the windows that lost it open once more.
        for (int i = 0; i < m_options.cells; ++i) {
            if (m_cells[static_cast<size_t>(i)].device == device && m_cells[static_cast<size_t>(i)].state == CellState::Lost)
                OpenCell(i);
        }
        return;
    }
    // The connection was lost: as the live view does, clean up the old login and report the
    // device offline; the engine then reconnects it.
    const Device* d = FindDevice(device);
    Err() << "connection lost: " << (d ? d->label : QString::number(device)) << Qt::endl;
    for (int i = 0; i < m_options.cells; ++i) {
        Cell& c = m_cells[static_cast<size_t>(i)];
        // Cells that are Failed stay so; those being opened or showing become Lost, the state from
        // which the branch above reopens them.
        if (c.device != device || (c.state != CellState::Opening && c.state != CellState::Showing))
            continue;
        c.state = CellState::Lost;
        // Also marks the window in the hub's own state as waiting for a reconnect, since the
        // cell's state is known to this class alone.
        hub->GetLiveWnd(i)->Update([](PLAY_WND_STATE& s) { s.reconnectWait = 1; });
        m_grid->SetMessage(i, QStringLiteral("Reconnecting..."));
    }
    PROCESS_MSG cleanUp = PROCESS_MSG::Make(CMD_LOGOUT_DEVICE, MSG_KIND_NOTICE);
    cleanUp.Set(MsgLogin::DeviceId, device);
    cleanUp.Set(MsgLogin::OldLoginHandle, oldHandle);
    PROCESS_MSG offline = PROCESS_MSG::Make(CMD_DEVICE_OFFLINE, MSG_KIND_NOTICE);
    offline.Set(MsgDeviceOffline::DeviceId, device);
    hub->GetLogic()->PostUiMessage(cleanUp);
    hub->GetLogic()->PostUiMessage(offline);
}

// ---- Readiness ------------------------------------------------------------------------------

void CLiveDemo::CheckFrames()
{
    if (!m_engineUp)
        return;
    // The frame delivery keeps one CWndInfo child per window it draws; its key holds the target
    // widget, which ties it to a cell.
    const QList<CWndInfo*> windows = NewPlayer::Instance()->findChildren<CWndInfo*>(Qt::FindDirectChildrenOnly);
    bool changed = false;
    for (int i = 0; i < m_options.cells; ++i) {
        Cell& c = m_cells[static_cast<size_t>(i)];
        // A cell is looked at until its first picture was drawn, and then skipped.
        if (c.state != CellState::Showing || c.drawn)
            continue;
        const QWidget* target = static_cast<QWidget*>(m_grid->GetHWND(i));
        for (const CWndInfo* w : windows) {
            if (w->Key() && w->Key()->window == target && w->FramesDrawn() > 0) {
                c.drawn = true;
                changed = true;
                break;
            }
        }
    }
    if (changed)
        CheckSettled();
}

void CLiveDemo::CheckSettled()
{
    if (m_settled || !m_cellsAssigned)
        return;
    for (int i = 0; i < m_options.cells; ++i) {
        // Opening, Lost and Showing without a picture hold the result back; Failed and Unused do
        // not. With three cells drawn and one failed the demo is settled.
        const Cell& c = m_cells[static_cast<size_t>(i)];
        if (c.state == CellState::Opening || c.state == CellState::Lost || (c.state == CellState::Showing && !c.drawn))
            return;
    }
    // Set before the signal is emitted, so a slot that leads back here cannot cause a second one.
    m_settled = true;
    m_frameTimer->stop();  // only the first picture of each window is awaited
    ORVANE_LOG(LOG_INFO, "%d of %d windows show live video", CellsShowing(), CellsAssigned());
    if (m_options.verbose)
        Out() << CellsShowing() << " of " << CellsAssigned() << " windows show live video" << Qt::endl;
    emit sig_settled();
}

int CLiveDemo::CellsShowing() const
{
    int n = 0;
    // The condition adds 1 or 0: a cell counts once its first picture was drawn, not merely when
    // its stream opened.
    for (const Cell& c : m_cells)
        n += c.state == CellState::Showing && c.drawn;
    return n;
}

int CLiveDemo::CellsFailed() const
{
    int n = 0;
    for (const Cell& c : m_cells)
        n += c.state == CellState::Failed;
    return n;
}

int CLiveDemo::CellsAssigned() const
{
    int n = 0;
    for (const Cell& c : m_cells)
        n += c.state != CellState::Unused;
    return n;
}

QStringList CLiveDemo::Problems() const
{
    QStringList lines;
    // Before the cells are assigned their states say little, so this line gives the actual reason.
    if (!m_cellsAssigned)
        lines << QStringLiteral("not every device answered its login");
    for (int i = 0; i < m_options.cells; ++i) {
        const Cell& c = m_cells[static_cast<size_t>(i)];
        // A cell showing a drawn picture adds no line, nor does an unused one; windows are
        // numbered from 1 for the reader.
        if (c.state == CellState::Failed)
            lines << QStringLiteral("window %1: %2").arg(i + 1).arg(c.problem);
        else if (c.state == CellState::Opening || c.state == CellState::Lost)
            lines << QStringLiteral("window %1: still waiting for the device").arg(i + 1);
        else if (c.state == CellState::Showing && !c.drawn)
            lines << QStringLiteral("window %1: no picture drawn yet").arg(i + 1);
    }
    return lines;
}

CLiveDemo::Device* CLiveDemo::FindDevice(int id)
{
    // Returns a pointer into m_devices, or null for an unknown id, which callers check before
    // using it.
    for (Device& d : m_devices) {
        if (d.id == id)
            return &d;
    }
    return nullptr;
}

// ---- Shutdown -------------------------------------------------------------------------------

void CLiveDemo::Shutdown()
{
    // Runs once: after a failed Start has called it, the destructor's call returns here.
    if (m_shutDown)
        return;
    m_shutDown = true;
    if (m_frameTimer)
        m_frameTimer->stop();
    if (m_engineUp) {
        CRuntimeState* hub = CRuntimeState::Instance();
        // The windows first, each answered, so every session closes in order.
        for (int i = 0; i < CRuntimeState::kLiveWindows; ++i)
            CRealPlayHandle::Instance()->StopWindow(i);
        // The replies to the closes are handled by DispatchMessages inside this pump, which works
        // because m_engineUp is still true. The bound of 10 seconds keeps a silent device from
        // blocking the exit.
        if (!PumpUntil([hub] { return hub->PendingRequestCount() == 0; }, 10000))
            Err() << "some windows did not answer their close; shutting down anyway" << Qt::endl;
        hub->ReleaseLogic();  // stops the engine threads
        m_engineUp = false;
        PROCESS_MSG leftover;
        // Discards what the engine threads queued before they stopped; DispatchMessages no longer
        // takes it.
        while (hub->TakeFirstMessage(&leftover) == 0) {
        }
    }
    CDecodeChannelManage::Release();
    // The frame delivery takes its windows off on the GUI thread before the cells go.
    PumpUntil([] { return NewPlayer::Instance()->WindowCount() == 0; }, 5000);
    // The libraries are released after the windows are gone and before the simulator, so the
    // simulated devices outlast the engine's connections to them.
    CSdkManager::Release();
    m_simulator.reset();
    CRealPlayHandle::Release();
    // The hub is released after the last pump, because PumpUntil asks it for pending messages.
    CRuntimeState::Release();
    CDataManager::Release();
    CCipherKey::Clear();
}
