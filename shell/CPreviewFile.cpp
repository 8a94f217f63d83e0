/*
 * Writes the live windows and the running tour to XML and brings them back in a later run. Save
 * reads the hub's window states and the store's SVAC settings, builds the document in memory and
 * replaces the old layout in one step. Restore checks the document first, sets the window count,
 * then starts each saved window that passes its checks, and the tour last. Both do nothing when
 * RecoverPreview is off or the path is empty, and both keep a copy of a layout that did not read.
 */
#include "shell/CPreviewFile.h"

#include "core/hub/CRuntimeState.h"
#include "core/store/CDataManager.h"
#include "core/util/CFileProblems.h"
#include "liveview/handles/CRealPlayHandle.h"
#include "liveview/tour/CProjectCommandHandler.h"

#include <QLoggingCategory>
#include <QFile>
#include <QSaveFile>

#include <tinyxml2.h>

#include <climits>
#include <cstring>
#include <optional>

Q_LOGGING_CATEGORY(lcPreview, "orvane.shell.preview")

namespace {

bool IsWindowCount(int n)
{
    switch (n) {
    case 1: case 4: case 6: case 8: case 9: case 16: case 25: case 36:
        return true;
    default:
        return false;
    }
}

// A decimal attribute, or nullopt when it is missing or not a whole number.
std::optional<int64_t> IntAttribute(const tinyxml2::XMLElement* e, const char* name)
{
    int64_t value = 0;
    if (!e->Attribute(name) || e->QueryInt64Attribute(name, &value) != tinyxml2::XML_SUCCESS)
        return std::nullopt;
    return value;
}

}  // namespace

QString CPreviewFile::DefaultPath()
{
    const QString folder = CDataManager::Instance()->m_configDir;
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/preview.xml");
}

void CPreviewFile::Save(const QString& path)
{
    CDataManager* store = CDataManager::Instance();
    if (!store->m_sysConfig.RecoverPreview || path.isEmpty())
        return;
    CRuntimeState* hub = CRuntimeState::Instance();
    const int count = hub->GetLiveWndCount();
    // The name counts only while the tour runs; a stopped tour is saved as bProj 0 with an empty
    // ProjName.
    const QString tour = hub->IsTourRunning() ? hub->GetTourName() : QString();

    tinyxml2::XMLDocument doc;
    doc.InsertEndChild(doc.NewDeclaration("xml version=\"1.0\" encoding=\"UTF-8\""));
    tinyxml2::XMLElement* root = doc.NewElement("preview");
    doc.InsertEndChild(root);
    tinyxml2::XMLElement* monitor = doc.NewElement("monitor");
    root->InsertEndChild(monitor);
    monitor->SetAttribute("ScreenNumber", count);
    monitor->SetAttribute("bProj", tour.isEmpty() ? 0 : 1);
    monitor->SetAttribute("ProjName", tour.toUtf8().constData());
    for (int i = 0; i < count && i < CRuntimeState::kLiveWindows; ++i) {
        // One copy of the state serves all the checks and attributes below, so they describe the
        // same moment.
        const PLAY_WND_STATE s = hub->GetLiveWnd(i)->Get();
        // Windows opened by anything but the operator, or not live now, get no element. The
        // position of an element therefore says nothing about its window; WndNo does.
        if (s.source != WND_OPEN_OPERATOR || s.state != WND_STATE_LIVE)
            continue;
        if (s.partner && !s.firstOfPair)
            continue;  // the second window of an SVAC pair comes back with the first
        SVAC_INFO svac{};
        const bool isSvac = store->GetSvacInfo(s.deviceId, s.channel, &svac) == 0 && svac.svacStream;
        tinyxml2::XMLElement* wnd = doc.NewElement("Wnd");
        wnd->SetAttribute("WndNo", i);
        wnd->SetAttribute("RealPlayType", s.stream);
        wnd->SetAttribute("DevID", static_cast<unsigned>(s.deviceId));
        wnd->SetAttribute("ChannelNo", s.channel);
        wnd->SetAttribute("PlayStatus", s.playStatus);
        wnd->SetAttribute("ShowType", isSvac ? svac.showType : 0);
        wnd->SetAttribute("supportSVAC", isSvac ? "1" : "0");
        wnd->SetAttribute("ROI", isSvac && svac.roiShown ? "1" : "0");
        wnd->SetAttribute("DECPW", "");
        monitor->InsertEndChild(wnd);
    }
    // A layout that could not be read is not written over before its copy is kept.
    const FILE_CHECK found = CheckXmlFile(path, {QStringLiteral("preview")});
    if (found.IsProblem() && KeepBrokenCopy(path).isEmpty()) {
        qCWarning(lcPreview) << "not saving over" << path << "because it did not read and cannot be kept aside";
        return;
    }
    tinyxml2::XMLPrinter printer;
    doc.Print(&printer);
    QSaveFile file(path);
    // CStrSize counts the terminating null, hence the - 1. QSaveFile writes to a temporary file
    // and puts it in place at commit, so a failure at any of the three steps leaves the earlier
    // layout as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(printer.CStr(), printer.CStrSize() - 1) < 0 || !file.commit())
        qCWarning(lcPreview) << "cannot write" << path;
}

void CPreviewFile::Restore(const QString& path, const std::function<void(int)>& setWindowCount)
{
    CDataManager* store = CDataManager::Instance();
    if (!store->m_sysConfig.RecoverPreview || path.isEmpty())
        return;
    FILE_PROBLEM problem{FILE_KIND::WindowLayout, path, CheckXmlFile(path, {QStringLiteral("preview")}),
                         FILE_OUTCOME::LayoutNotRestored, QString()};
    // The quit saves the layout of this run over the file: its copy is kept first.
    const auto report = [&problem] {
        // Filled in before the report goes out, so that it can name the copy.
        problem.keptAs = KeepBrokenCopy(problem.path);
        CFileProblems::Instance().Report(problem);
    };
    if (problem.check.IsProblem()) {
        report();
        return;
    }
    tinyxml2::XMLDocument doc;
    if (doc.LoadFile(QFile::encodeName(path).constData()) != tinyxml2::XML_SUCCESS)
        return;  // gone since the check
    const tinyxml2::XMLElement* root = doc.FirstChildElement("preview");
    const tinyxml2::XMLElement* monitor = root ? root->FirstChildElement("monitor") : nullptr;
    const std::optional<int64_t> screens = monitor ? IntAttribute(monitor, "ScreenNumber") : std::nullopt;
    if (!screens) {
        problem.check = {FILE_STATE::Damaged, QStringLiteral("no monitor element with a window count")};
        report();
        return;
    }
    const int n = static_cast<int>(*screens);
    // A count such as 5 is only logged: the file is neither kept aside nor reported, and the
    // window grid stays as it is.
    if (!IsWindowCount(n)) {
        qCWarning(lcPreview) << "ignored a saved layout of" << n << "windows";
        return;
    }
    const char* projName = monitor->Attribute("ProjName");
    const std::optional<int64_t> bProj = IntAttribute(monitor, "bProj");
    // An empty name means no tour further down, so bProj 1 without a ProjName restores the windows
    // only.
    QByteArray tour = bProj && *bProj != 0 && projName ? QByteArray(projName).left(255) : QByteArray();

    setWindowCount(n);
    int seen = 0;
    // Every child element counts towards the limit, also one that is skipped below: with a
    // ScreenNumber of 4, a fifth element is never looked at.
    for (const tinyxml2::XMLElement* e = monitor->FirstChildElement(); e && seen < n; e = e->NextSiblingElement(), ++seen) {
        const auto status = IntAttribute(e, "PlayStatus");
        const auto window = IntAttribute(e, "WndNo");
        const auto device = IntAttribute(e, "DevID");
        const auto channel = IntAttribute(e, "ChannelNo");
        const auto stream = IntAttribute(e, "RealPlayType");
        // All five numbers must be there, and only a PlayStatus of 1 is started again. Save writes
        // whatever status the window had, so some saved windows stay closed here.
        if (!status || !window || !device || !channel || !stream || *status != 1)
            continue;
        if (*window < 0 || *window >= CRuntimeState::kLiveWindows || *channel < 0 || *channel > 255 || (*stream != 1 && *stream != 2))
            continue;
        // The range is checked on the 64-bit value before the cast, since 4294967297 would
        // otherwise turn into device 1. Save writes the id as unsigned, so an id of -1 comes back
        // as 4294967295 and is refused here too.
        if (*device <= 0 || *device > INT32_MAX || !store->GetDevice(static_cast<int>(*device)))
            continue;
        const int deviceId = static_cast<int>(*device);
        const int ch = static_cast<int>(*channel);
        // The display settings come back; the decode password stays the store's.
        SVAC_INFO svac{};
        SVAC_INFO known{};
        // The record starts zeroed and is handed to SetSvacInfo as a whole, so the known password
        // has to be copied into it first. Without a stored record it stays zero.
        if (store->GetSvacInfo(deviceId, ch, &known) == 0)
            std::memcpy(svac.decodePassword, known.decodePassword, sizeof svac.decodePassword);
        svac.deviceId = deviceId;
        svac.channel = ch;
        // A missing ROI or ShowType reads as 0 and does not reject the window.
        svac.roiShown = IntAttribute(e, "ROI").value_or(0) != 0 ? 1 : 0;
        svac.showType = static_cast<int32_t>(IntAttribute(e, "ShowType").value_or(0));
        store->SetSvacInfo(deviceId, ch, svac);
        CRealPlayHandle::Instance()->StartRealPlay(deviceId, ch, static_cast<int>(*stream), static_cast<int>(*window),
                                                   WND_OPEN_OPERATOR, true);
    }

    if (tour.isEmpty())
        return;
    XMLMonitorScheme* scheme = store->GetMonitorScheme();
    for (XMLTask* task = scheme->GetFirstTask(); task; task = scheme->GetNextTask()) {
        // The first task with the same name bytes is started. When none matches, the hub's tour
        // state is left alone.
        if (tour == QByteArray(task->GetName())) {
            CProcessMonitorProject& runner = CProjectCommandHandler::Instance()->Runner();
            runner.SetTask(task, false);
            runner.Start();
            CRuntimeState* hub = CRuntimeState::Instance();
            // Save asks the hub for these two values; without them the next save would write the
            // restored tour as not running.
            hub->SetTourRunning(true);
            hub->SetTourName(QString::fromUtf8(tour));
            return;
        }
    }
}
