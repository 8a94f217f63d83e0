/*
 * Keeps the device list as an XML document in memory and writes it to the device file, at once or
 * from a background thread. LoadFile fills the document; AddDevice, UpdateDevice and DelDevice
 * alter it and count the change, while their Now variants go through Commit, which also writes the
 * file and takes the change back if that fails. The model is dirty while m_changes differs from
 * m_savedChanges or m_saveNow is set. m_mutex guards the document and its counters; m_writeMutex
 * keeps writes in order and is taken before m_mutex.
 */
#include "core/store/XMLDeviceInfo.h"

#include "core/cipher/PasswordCipher.h"
#include "core/store/FixedText.h"
#include "core/util/DamagedFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSaveFile>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

using tinyxml2::XMLElement;

namespace {

Q_LOGGING_CATEGORY(lcDeviceFile, "orvane.store.devicefile")

constexpr const char* kRoot = "DeviceInfo";
constexpr const char* kGlobal = "GlobalID";
constexpr const char* kDevice = "Device";

// Numbers read as atol reads them (blanks and a sign allowed, digits up to the first other
// character, no digits gives 0). Values written unsigned come back with the same bits.
int32_t ReadNumber(const char* text)
{
    // Parsing 64 bits and then keeping the low 32 lets "4294967295", which UnsignedText writes for
    // -1, come back as -1. The text must not be null; callers check the attribute first.
    return static_cast<int32_t>(std::strtoll(text, nullptr, 10));
}

std::string UnsignedText(int32_t value)
{
    return std::to_string(static_cast<uint32_t>(value));
}

// Stops at the first zero or at the end of the array, so a field whose last byte is not a
// terminator is still read within its bounds.
template <size_t N>
std::string FieldText(const char (&field)[N])
{
    return std::string(field, FixedTextLength(field));
}

// The attributes without which an element does not read (the texts and the password may
// be missing).
constexpr const char* kRequired[] = {"ID", "bIp", "Port", "TotalChannel", "DigitChannel",
                                     "AlarmChannel", "DevFac", "DevType", "OrgID"};

// Presence counts here, not content: an empty ID passes and reads as 0. FindDevice and
// IsFieldExist skip elements that fail this test, while HighestId and the GetFirstDevice walk
// still visit them.
bool ReadsWithoutError(const XMLElement* element)
{
    return std::all_of(std::begin(kRequired), std::end(kRequired),
                       [element](const char* name) { return element->Attribute(name) != nullptr; });
}

} // namespace

XMLDeviceInfo::XMLDeviceInfo()
{
    m_thread.SetCallback(&XMLDeviceInfo::SaveLoop, this);
}

XMLDeviceInfo::~XMLDeviceInfo()
{
    // The thread must end before the members its loop uses are destroyed. The write below then
    // catches changes that were still waiting for their tick.
    Stop();
    bool write = false;
    {
        std::lock_guard lock(m_mutex);
        write = m_document && !m_path.isEmpty() && (m_changes != m_savedChanges || m_saveNow);
    }
    // m_mutex is released by now because SaveFile takes m_writeMutex first and m_mutex second;
    // calling it with m_mutex held would turn that order round.
    if (write)
        SaveFile();
}

// Returns 0 when the file was loaded, -101 for an empty path and -102 when nothing could be read
// from it. The path is adopted even on -102, so a file that does not exist yet is created there by
// a later save.
int XMLDeviceInfo::LoadFile(const QString& path)
{
    if (path.isEmpty())
        return -101;
    std::lock_guard lock(m_mutex);
    m_path = path;
    if (!m_document)
        m_document = std::make_unique<tinyxml2::XMLDocument>();

    QFile file(path);
    if (!file.exists()) {
        m_brokenPath.clear();
        qCInfo(lcDeviceFile) << "no device file yet at" << path;
        return -102;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        // Remembers that something is there which could not be read. PrintLocked then refuses to
        // save an unchanged model over it, and WritePrinted keeps a copy before replacing it.
        m_brokenPath = path;
        qCWarning(lcDeviceFile) << "cannot read" << path << ":" << file.errorString();
        return -102;
    }
    const QByteArray data = file.readAll();
    if (data.isEmpty()) {
        // An empty file holds nothing that a rewrite could lose.
        m_brokenPath.clear();
        qCWarning(lcDeviceFile) << path << "is empty";
        return -102;
    }
    // Parsed into a separate document, so a text that fails halfway never replaces the current
    // one.
    auto parsed = std::make_unique<tinyxml2::XMLDocument>();
    if (parsed->Parse(data.constData(), static_cast<size_t>(data.size())) != tinyxml2::XML_SUCCESS) {
        m_brokenPath = path;
        qCWarning(lcDeviceFile) << path << "does not parse:" << parsed->ErrorStr();
        return -102;
    }
    m_document = std::move(parsed);
    // The cursor pointed into the document that was just replaced, and its nodes went with it.
    m_walk = nullptr;
    m_brokenPath.clear();
    // The document now equals the file. This has to come before EncipherPlainPasswords: done
    // afterwards, it would hide the change counted there and the clear passwords would stay on
    // disk until some other change.
    m_savedChanges = m_changes;
    EncipherPlainPasswords();
    return 0;
}

void XMLDeviceInfo::EncipherPlainPasswords()
{
    // Files of earlier versions hold device passwords in clear; they are enciphered in the
    // document at once so the next save leaves none on disk.
    XMLElement* root = Root();
    if (!root)
        return;
    int converted = 0;
    for (XMLElement* e = root->FirstChildElement(kDevice); e; e = e->NextSiblingElement(kDevice)) {
        const char* plain = e->Attribute("PassWord");
        if (!plain)
            continue;
        // An element that has both attributes keeps its enciphered value and loses just the clear
        // one, in line with ParseDevice, which prefers EncPassWord too.
        if (!e->Attribute("EncPassWord")) {
            // 145 bytes: twice the 64 of the password field plus 8, and one for the terminator.
            // WriteDevice uses the same size.
            char enciphered[2 * (sizeof DEVICE_INFO::PassWord + 8) + 1] = {};
            DEVICE_INFO field{};
            CopyFixedText(field.PassWord, plain);
            if (!EncryptText(field.PassWord, enciphered, sizeof enciphered))
                return; // no key: left for a later rewrite of the element
            e->SetAttribute("EncPassWord", enciphered);
        }
        e->DeleteAttribute("PassWord");
        ++converted;
    }
    if (converted > 0) {
        // Nothing is written here; counting a change makes the model dirty, so the background loop
        // saves it without being asked.
        MarkChanged();
        qCInfo(lcDeviceFile) << converted << "device passwords stored in clear will be saved enciphered";
    }
}

void XMLDeviceInfo::SetPath(const QString& path)
{
    std::lock_guard lock(m_mutex);
    m_path = path;
}

QString XMLDeviceInfo::Path() const
{
    std::lock_guard lock(m_mutex);
    return m_path;
}

// Everything one write needs, taken under m_mutex so that SaveFile can do the disk work without
// holding it. The changes field is the counter value that the printed text stands for.
struct XMLDeviceInfo::Printed {
    QString path;
    uint64_t changes = 0;
    bool keepAside = false;
    tinyxml2::XMLPrinter printer;
};

int XMLDeviceInfo::PrintLocked(Printed* printed)
{
    if (m_path.isEmpty() || !m_document)
        return -101;
    // Applies just to the path that failed to load; after SetPath has named another file, the
    // broken one is not touched by a save.
    printed->keepAside = !m_brokenPath.isEmpty() && m_path == m_brokenPath;
    if (printed->keepAside && m_changes == m_savedChanges) {
        // Nothing was changed since the file failed to load: there is nothing to save over it.
        qCWarning(lcDeviceFile) << "not saving over" << m_path << "because it did not load";
        return -102;
    }
    // An empty list is still a device file; an empty file reads as a damaged one.
    if (!m_document->FirstChild())
        MakeEmptyListLocked();
    m_document->Print(&printed->printer);
    printed->path = m_path;
    printed->changes = m_changes;
    return 0;
}

// Works from the print alone and reads no state of the model, so it can run with or without
// m_mutex: SaveFile calls it without, Commit with. Returns 0, or -102 with the reason in error.
int XMLDeviceInfo::WritePrinted(const Printed& printed, bool* keptAside, QString* error)
{
    const QString& path = printed.path;
    if (printed.keepAside && QFileInfo::exists(path)) {
        const QString kept = KeepBrokenCopy(path);
        // Without a copy the write is given up, because it would replace the only file from which
        // the devices might still be recovered.
        if (kept.isEmpty()) {
            qCWarning(lcDeviceFile) << "not saving over" << path
                                    << "because it did not load and cannot be kept aside";
            *error = QStringLiteral("it did not load and cannot be kept aside");
            return -102;
        }
        qCWarning(lcDeviceFile) << "kept the unreadable" << path << "as" << kept;
    }
    *keptAside = printed.keepAside;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    const qint64 size = printed.printer.CStrSize() - 1; // without the terminating zero
    // QSaveFile writes to a temporary file and replaces the target in commit, so a failure in any
    // of the three steps leaves the old device file as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(printed.printer.CStr(), size) != size || !file.commit()) {
        *error = file.errorString();
        qCWarning(lcDeviceFile) << "cannot write" << path << ":" << *error;
        return -102;
    }
    return 0;
}

// Needs m_mutex held. Example: the print was made at change 7 and an edit during the write raised
// the counter to 8; the two differ, so m_savedChanges stays behind and the model remains dirty.
void XMLDeviceInfo::AfterWriteLocked(const Printed& printed, int result, bool keptAside, const QString& error)
{
    // Done even if the write itself failed, since a broken file has been copied by then and a
    // retry would otherwise keep a second copy.
    if (keptAside && m_brokenPath == printed.path)
        m_brokenPath.clear();
    m_lastWriteError = result == 0 ? QString() : error;
    // A change made while the file was being written stays to be saved.
    if (result == 0 && m_changes == printed.changes) {
        m_savedChanges = printed.changes;
        m_saveNow = false;
    }
}

int XMLDeviceInfo::SaveFile()
{
    // Printed under the write lock too, so that no write ever puts an older print back.
    std::lock_guard writeLock(m_writeMutex);
    Printed printed;
    {
        std::lock_guard lock(m_mutex);
        const int result = PrintLocked(&printed);
        if (result != 0)
            return result;
    }
    bool keptAside = false;
    QString error;
    // Only m_writeMutex is held here, so other threads can read and change the list while the disk
    // works.
    const int result = WritePrinted(printed, &keptAside, &error);
    std::lock_guard lock(m_mutex);
    AfterWriteLocked(printed, result, keptAside, error);
    return result;
}

// Makes a change and its write one step. Returns 0 when both succeeded, the code of the change
// when it was refused, and -102 when the file could not be saved and the document was put back.
// Both mutexes stay locked throughout, so other threads never see a change that is then withdrawn;
// the callbacks therefore use the Locked methods.
int XMLDeviceInfo::Commit(const std::function<int()>& change)
{
    std::lock_guard writeLock(m_writeMutex);
    std::lock_guard lock(m_mutex);
    if (!m_document)
        m_document = std::make_unique<tinyxml2::XMLDocument>();
    // With no file to write, the change simply stays in memory and counts as unsaved.
    if (m_path.isEmpty())
        return change();
    // The whole tree is copied, as a change may add, rewrite or delete an element.
    tinyxml2::XMLDocument before;
    m_document->DeepCopy(&before);
    const uint64_t changesBefore = m_changes;
    const int nextIdBefore = m_nextId;
    const int changed = change();
    // No restore is needed: AddLocked, UpdateLocked and DelLocked leave the tree as it was when
    // they fail.
    if (changed != 0)
        return changed;
    Printed printed;
    bool keptAside = false;
    QString error;
    int result = PrintLocked(&printed);
    if (result == 0)
        result = WritePrinted(printed, &keptAside, &error);
    else
        error = QStringLiteral("it did not load");
    AfterWriteLocked(printed, result, keptAside, error);
    if (result == 0)
        return 0;
    // The operator is told the change was not made, so the document must not keep it either:
    // a later write would otherwise store what the operator was told is not there.
    before.DeepCopy(m_document.get());
    // Copying back builds new nodes, so a cursor from before would point at freed ones. A walk
    // under way ends here, and GetNextDevice then returns -1.
    m_walk = nullptr;
    // Without this, the withdrawn change would still count and a clean model would look dirty.
    m_changes = changesBefore;
    m_nextId = nextIdBefore;
    return -102;
}

QString XMLDeviceInfo::LastWriteError() const
{
    std::lock_guard lock(m_mutex);
    return m_lastWriteError;
}

// One step of the save loop. A requested save is written right away; other changes wait until
// kSaveEveryTicks dirty ticks have been counted, which gathers several edits into one write.
int XMLDeviceInfo::AutoSaveTick()
{
    bool saveNow = false;
    {
        std::lock_guard lock(m_mutex);
        if (m_changes == m_savedChanges && !m_saveNow)
            return 1;
        saveNow = m_saveNow;
        // Taken down before the write, so that when changes cannot be written the next attempt
        // follows the tick count instead of coming at every slice.
        m_saveNow = false;
    }
    if (saveNow) {
        m_dirtyTicks = 0;
        SaveFile();
    } else if (++m_dirtyTicks >= kSaveEveryTicks) {
        // A failed write leaves the model changed: it is tried again 30 ticks later.
        m_dirtyTicks = 0;
        SaveFile();
    }
    return 1;
}

void XMLDeviceInfo::Start()
{
    if (m_thread.isRunning())
        return;
    // Stop leaves this flag set; without the reset a restarted loop would end at once.
    m_stop = false;
    m_thread.start(QThread::InheritPriority);
}

bool XMLDeviceInfo::IsRunning() const
{
    return m_thread.isRunning();
}

int XMLDeviceInfo::SaveLoop(void* self)
{
    auto* model = static_cast<XMLDeviceInfo*>(self);
    // The loop looks for a save request every slice and ticks every kTickMs: a change the
    // operator confirmed is written within a slice (changes made meanwhile ride along), while
    // changes nobody asked to save wait for the 30th tick as ever.
    constexpr int kSliceMs = 100;
    constexpr int kSlicesPerTick = kTickMs / kSliceMs;
    int slice = 0;
    // Both stop flags are looked at once per slice, so a stop takes effect after the current sleep
    // or save, not in the middle of a write.
    while (!model->m_stop && !CMyThread::IsStopRequested()) {
        bool requested = false;
        {
            std::lock_guard lock(model->m_mutex);
            requested = model->m_saveNow;
        }
        // AutoSaveTick counts its calls as ticks, so calling it at every slice would shorten the
        // wait for unrequested changes. An early call for a request does not disturb the count, as
        // that branch resets it.
        if (slice == 0 || requested)
            model->AutoSaveTick();
        slice = (slice + 1) % kSlicesPerTick;
        CMyThread::MSleep(kSliceMs);
    }
    return 0;
}

// Waits for the loop to end but saves nothing itself; what is still unsaved is written by the
// destructor or an explicit SaveFile.
int XMLDeviceInfo::Stop()
{
    m_stop = true;
    m_thread.RequestStop();
    m_thread.wait();
    return 0;
}

// Just raises the flag, so the caller does not wait for the disk. The running loop sees it at its
// next slice.
void XMLDeviceInfo::RequestSave()
{
    std::lock_guard lock(m_mutex);
    m_saveNow = true;
}

bool XMLDeviceInfo::IsDirty() const
{
    std::lock_guard lock(m_mutex);
    return m_changes != m_savedChanges || m_saveNow;
}

// Call with m_mutex held. A counter is used because a plain flag could not tell a change made
// during a write from those the write contains.
void XMLDeviceInfo::MarkChanged()
{
    ++m_changes;
}

XMLElement* XMLDeviceInfo::Root() const
{
    return m_document ? m_document->FirstChildElement(kRoot) : nullptr;
}

XMLElement* XMLDeviceInfo::FindGlobalID() const
{
    XMLElement* root = Root();
    return root ? root->FirstChildElement(kGlobal) : nullptr;
}

// If an id occurs twice, the first element in the file wins. An element without all required
// attributes counts as not stored.
XMLElement* XMLDeviceInfo::FindDevice(int id) const
{
    XMLElement* root = Root();
    if (!root)
        return nullptr;
    for (XMLElement* e = root->FirstChildElement(kDevice); e; e = e->NextSiblingElement(kDevice)) {
        if (ReadsWithoutError(e) && ReadNumber(e->Attribute("ID")) == id)
            return e;
    }
    return nullptr;
}

// Looks at incomplete elements as well, because their ids are taken too. An empty list gives 0, so
// the lowest id handed out is 1.
int XMLDeviceInfo::HighestId() const
{
    int highest = 0;
    XMLElement* root = Root();
    if (!root)
        return 0;
    for (XMLElement* e = root->FirstChildElement(kDevice); e; e = e->NextSiblingElement(kDevice)) {
        if (const char* id = e->Attribute("ID"))
            highest = std::max(highest, ReadNumber(id));
    }
    return highest;
}

int XMLDeviceInfo::AddDevice(DEVICE_INFO* device)
{
    std::lock_guard lock(m_mutex);
    return AddLocked(device);
}

// Returns the new id, or 0 when nothing was added. The caller's record gets its ID only on
// success.
int XMLDeviceInfo::AddLocked(DEVICE_INFO* device)
{
    if (device == nullptr)
        return 0;
    if (!m_document)
        m_document = std::make_unique<tinyxml2::XMLDocument>();

    // Ids never collide: a GlobalID that lags behind the elements (an edited or merged
    // file) does not hand out an id that a device already has.
    const int id = std::max(m_nextId, HighestId() + 1);
    // Example: m_nextId 5 with a highest stored id of 9 gives id 10, and m_nextId becomes 11. The
    // id goes into a copy first, so a failed encryption leaves the caller's record alone.
    DEVICE_INFO record = *device;
    record.ID = id;
    XMLElement* element = m_document->NewElement(kDevice);
    if (WriteDevice(element, &record) != 0) {
        // The new element belongs to the document but hangs in no tree yet, so it has to be
        // deleted by hand.
        m_document->DeleteNode(element);
        qCWarning(lcDeviceFile) << "device not added: its password cannot be enciphered (no installation key)";
        return 0;
    }

    // Stored in GlobalID below together with the device, so that a later run which reads it
    // through GetGlobalID does not give a deleted device's id to a new one.
    m_nextId = id + 1;
    XMLElement* root = Root();
    if (!root) {
        // An XML declaration has to be the first node; one that is already there is kept, not
        // doubled.
        if (!m_document->FirstChild() || !m_document->FirstChild()->ToDeclaration())
            m_document->InsertFirstChild(m_document->NewDeclaration());
        root = m_document->NewElement(kRoot);
        XMLElement* global = m_document->NewElement(kGlobal);
        global->SetAttribute("ID", m_nextId);
        root->InsertEndChild(global);
        root->InsertEndChild(element);
        m_document->InsertEndChild(root);
    } else {
        root->InsertEndChild(element);
        XMLElement* global = FindGlobalID();
        if (!global)
            global = root->InsertNewChildElement(kGlobal);
        global->SetAttribute("ID", m_nextId);
    }
    device->ID = id;
    MarkChanged();
    return id;
}

int XMLDeviceInfo::UpdateDevice(int id, const DEVICE_INFO* device)
{
    std::lock_guard lock(m_mutex);
    return UpdateLocked(id, device);
}

int XMLDeviceInfo::UpdateLocked(int id, const DEVICE_INFO* device)
{
    if (device == nullptr)
        return -101;
    XMLElement* element = FindDevice(id);
    if (!element)
        return -1;
    // WriteDevice enciphers the password before it sets the first attribute, so after a failure
    // the element is unchanged and there is nothing to mark.
    const int result = WriteDevice(element, device);
    if (result == 0)
        MarkChanged();
    else
        qCWarning(lcDeviceFile) << "device" << id << "not rewritten: its password cannot be enciphered (no installation key)";
    return result;
}

int XMLDeviceInfo::DelDevice(int id)
{
    std::lock_guard lock(m_mutex);
    return DelLocked(id);
}

int XMLDeviceInfo::DelLocked(int id)
{
    XMLElement* element = FindDevice(id);
    if (!element)
        return -1;
    // m_walk is the element that GetNextDevice reads next. If that one is deleted, the walk moves
    // on to its successor, so a caller may delete devices while listing them.
    if (m_walk == element)
        m_walk = element->NextSiblingElement(kDevice);
    m_document->DeleteNode(element);
    MarkChanged();
    return 0;
}

int XMLDeviceInfo::AddDeviceNow(DEVICE_INFO* device)
{
    if (device == nullptr)
        return -101;
    // AddLocked reports failure as 0, which Commit would take for success, so the result is turned
    // round here.
    return Commit([this, device] { return AddLocked(device) == 0 ? -101 : 0; });
}

int XMLDeviceInfo::UpdateDeviceNow(int id, const DEVICE_INFO* device)
{
    return Commit([this, id, device] { return UpdateLocked(id, device); });
}

int XMLDeviceInfo::DelDeviceNow(int id)
{
    return Commit([this, id] { return DelLocked(id); });
}

void XMLDeviceInfo::Clear()
{
    std::lock_guard lock(m_mutex);
    MakeEmptyListLocked();
}

void XMLDeviceInfo::MakeEmptyListLocked()
{
    if (!m_document)
        m_document = std::make_unique<tinyxml2::XMLDocument>();
    m_document->Clear();
    // An emptied list still saves as a device file: root and next id, no devices.
    m_document->InsertFirstChild(m_document->NewDeclaration());
    XMLElement* root = m_document->NewElement(kRoot);
    // The next id survives the emptying: with m_nextId at 12, the first device added afterwards
    // gets 12, not 1.
    root->InsertNewChildElement(kGlobal)->SetAttribute("ID", m_nextId);
    m_document->InsertEndChild(root);
    m_walk = nullptr;
}

// The result of ParseDevice is not passed on: an element with a missing attribute also returns 0,
// with the fields after the gap as the caller left them. Start each call with a cleared record.
int XMLDeviceInfo::ReadCursor(DEVICE_INFO* device)
{
    if (!m_walk)
        return -1;
    ParseDevice(m_walk, device);
    m_walk = m_walk->NextSiblingElement(kDevice);
    return 0;
}

// Restarts the one cursor that the model has, so two walks at the same time would disturb each
// other. Returns -1 when there is no device, as GetNextDevice does at the end of the list.
int XMLDeviceInfo::GetFirstDevice(DEVICE_INFO* device)
{
    if (device == nullptr)
        return -101;
    std::lock_guard lock(m_mutex);
    XMLElement* root = Root();
    m_walk = root ? root->FirstChildElement(kDevice) : nullptr;
    return ReadCursor(device);
}

int XMLDeviceInfo::GetNextDevice(DEVICE_INFO* device)
{
    if (device == nullptr)
        return -101;
    std::lock_guard lock(m_mutex);
    return ReadCursor(device);
}

int XMLDeviceInfo::GetGlobalID(int* id)
{
    std::lock_guard lock(m_mutex);
    XMLElement* global = FindGlobalID();
    if (!global)
        return -1;
    const char* text = global->Attribute("ID");
    if (!text)
        return -401;
    // Besides answering, this sets the number from which AddLocked goes on, so it belongs after
    // LoadFile and before the first add. A null id is allowed for a caller who wants just that.
    m_nextId = ReadNumber(text);
    if (id)
        *id = m_nextId;
    return 0;
}

int XMLDeviceInfo::UpdateGlobalID(int id)
{
    std::lock_guard lock(m_mutex);
    XMLElement* root = Root();
    if (!root)
        return -1;
    XMLElement* global = FindGlobalID();
    if (!global)
        global = root->InsertNewChildElement(kGlobal);
    global->SetAttribute("ID", id);
    MarkChanged();
    return 0;
}

int XMLDeviceInfo::NextId() const
{
    std::lock_guard lock(m_mutex);
    return m_nextId;
}

bool XMLDeviceInfo::IsFieldExist(Field field, const char* text) const
{
    if (text == nullptr)
        return false;
    static constexpr const char* kNames[] = {"DevName", "Adress", "MAC"};
    // The enum value is the index, so the order of kNames must match the order of Field.
    const char* attribute = kNames[static_cast<int>(field)];
    std::lock_guard lock(m_mutex);
    XMLElement* root = Root();
    if (!root)
        return false;
    for (XMLElement* e = root->FirstChildElement(kDevice); e; e = e->NextSiblingElement(kDevice)) {
        if (!ReadsWithoutError(e))
            continue;
        const char* value = e->Attribute(attribute);
        // Compares byte by byte, so case matters. A missing attribute counts as empty: asking for
        // an empty MAC finds a device that has none.
        if (std::strcmp(value ? value : "", text) == 0)
            return true;
    }
    return false;
}

bool XMLDeviceInfo::IsNameExist(const char* name) const
{
    return IsFieldExist(Field::Name, name);
}

bool XMLDeviceInfo::IsAddressExist(const char* address) const
{
    return IsFieldExist(Field::Address, address);
}

bool XMLDeviceInfo::IsMacExist(const char* mac) const
{
    return IsFieldExist(Field::Mac, mac);
}

// Returns 0, -101 for a null argument or -401 for a missing required attribute. Fields without an
// attribute, such as LoginHandle and TreeItem, keep what the caller put there.
int XMLDeviceInfo::ParseDevice(const XMLElement* element, DEVICE_INFO* device)
{
    if (element == nullptr || device == nullptr)
        return -101;
    // Numbers are stored as they are found; the rest only once every required attribute
    // was found, so an element cut short leaves what was read before the gap.
    const char* text = element->Attribute("ID");
    if (!text)
        return -401;
    device->ID = ReadNumber(text);
    const char* bIp = element->Attribute("bIp");
    if (!bIp)
        return -401;
    const char* name = element->Attribute("DevName");
    const char* address = element->Attribute("Adress");
    const char* mac = element->Attribute("MAC");
    if (!(text = element->Attribute("Port")))
        return -401;
    device->Port = ReadNumber(text);
    const char* user = element->Attribute("UserName");
    const char* enciphered = element->Attribute("EncPassWord");
    // The clear password is looked at only when there is no enciphered one, as in a document that
    // could not be converted for lack of a key.
    const char* plain = enciphered ? nullptr : element->Attribute("PassWord");
    if (!(text = element->Attribute("TotalChannel")))
        return -401;
    device->TotalChannel = ReadNumber(text);
    if (!(text = element->Attribute("DigitChannel")))
        return -401;
    device->DigitChannel = ReadNumber(text);
    if (!(text = element->Attribute("AlarmChannel")))
        return -401;
    device->AlarmChannel = ReadNumber(text);
    const char* devFac = element->Attribute("DevFac");
    if (!devFac)
        return -401;
    const char* devType = element->Attribute("DevType");
    if (!devType)
        return -401;
    if (!(text = element->Attribute("OrgID")))
        return -401;
    device->OrgID = ReadNumber(text);

    device->bIp = ReadNumber(bIp);
    device->DevFac = ReadNumber(devFac);
    device->DevType = ReadNumber(devType);
    // A missing text arrives as null and is stored as empty; a long one is cut, so DevName keeps
    // at most 63 bytes.
    CopyFixedText(device->DevName, name);
    CopyFixedText(device->Adress, address);
    CopyFixedText(device->MAC, mac);
    CopyFixedText(device->UserName, user);
    if (enciphered) {
        // A value that does not decipher (or does not fit) gives an empty password.
        if (!DecryptText(enciphered, device->PassWord, sizeof device->PassWord))
            device->PassWord[0] = '\0';
    } else {
        CopyFixedText(device->PassWord, plain);
    }
    return 0;
}

// Serves new and existing elements alike, since SetAttribute adds an attribute or replaces its
// value. Live state such as LoginHandle and TreeItem is not stored.
int XMLDeviceInfo::WriteDevice(XMLElement* element, const DEVICE_INFO* device)
{
    if (element == nullptr || device == nullptr)
        return -101;
    const std::string password = FieldText(device->PassWord);
    char enciphered[2 * (sizeof device->PassWord + 8) + 1] = {};
    // Must stay ahead of the first SetAttribute: UpdateLocked relies on a failure leaving the
    // stored device whole.
    if (!EncryptText(password.c_str(), enciphered, sizeof enciphered))
        return -101;

    element->SetAttribute("ID", UnsignedText(device->ID).c_str());
    element->SetAttribute("bIp", device->bIp);
    element->SetAttribute("MAC", FieldText(device->MAC).c_str());
    element->SetAttribute("DevName", FieldText(device->DevName).c_str());
    element->SetAttribute("Adress", FieldText(device->Adress).c_str());
    element->SetAttribute("Port", UnsignedText(device->Port).c_str());
    element->SetAttribute("UserName", FieldText(device->UserName).c_str());
    element->SetAttribute("EncPassWord", enciphered);
    // An element from an older file may still carry the clear password, which would otherwise be
    // saved next to the enciphered one.
    element->DeleteAttribute("PassWord");
    element->SetAttribute("TotalChannel", device->TotalChannel);
    element->SetAttribute("DigitChannel", device->DigitChannel);
    element->SetAttribute("AlarmChannel", device->AlarmChannel);
    element->SetAttribute("DevFac", device->DevFac);
    element->SetAttribute("DevType", device->DevType);
    element->SetAttribute("OrgID", UnsignedText(device->OrgID).c_str());
    return 0;
}
