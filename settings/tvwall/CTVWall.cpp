/*
 * Loads a TV-wall layout from XML onto the canvas, writes it back, and keeps m_decoders, the index
 * from decoder id to monitor, in step. A load turns each monitor element into a canvas item, fills
 * the index and then publishes it to the data store; a save builds the XML from the canvas items
 * and publishes after the write has succeeded. Both go through m_file, which is told how a load
 * ended before a later save. onDecoderSeted keeps the index right when a binding changes after
 * loading.
 */
#include "settings/tvwall/CTVWall.h"

#include "core/store/CDataManager.h"
#include "core/util/CFileProblems.h"
#include "settings/tvwall/CGridPanel.h"
#include "settings/tvwall/CGridPanelItem.h"
#include "settings/tvwall/FormResizer.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace {

// A number as the C library's long conversion reads it; false when the attribute is missing.
bool ReadLong(const tinyxml2::XMLElement* e, const char* name, long& out)
{
    const char* text = e->Attribute(name);
    if (!text)
        return false;
    errno = 0;
    // With no end pointer, text that does not start with a number reads as 0 and anything after
    // the digits is dropped: "12px" gives 12. Only a missing attribute counts as a failure.
    out = std::strtol(text, nullptr, 10);
    return true;
}

bool ReadUnsigned(const tinyxml2::XMLElement* e, const char* name, unsigned long& out)
{
    const char* text = e->Attribute(name);
    if (!text)
        return false;
    out = std::strtoul(text, nullptr, 10);
    return true;
}

// Clamps while the value is still a long, so a number too big for int cannot wrap when narrowed:
// 9000 with the range 0 to 8000 gives 8000.
int Clamp(long value, int low, int high) { return static_cast<int>(std::clamp<long>(value, low, high)); }

}  // namespace

CTVWall::CTVWall(QWidget* parent) : QScrollArea(parent), m_canvas(new CGridPanel(this)), m_frame(new FormResizer(this))
{
    setObjectName(QStringLiteral("CTVWall"));
    m_frame->setFormWindow(m_canvas);
    setWidget(m_frame);
    m_frame->resize(800, 600);
    connect(m_canvas, &CGridPanel::channelFocused, this, &CTVWall::channelFocused);
}

// Has to happen in this body: the base destructors delete the child widgets later, when m_decoders
// is already gone.
CTVWall::~CTVWall() { m_canvas->forgetOwner(); }

void CTVWall::showEvent(QShowEvent* event) { QScrollArea::showEvent(event); }

int CTVWall::loadFromXML(const QString& fileName)
{
    if (fileName.isEmpty())
        return CXmlFile::XML_BAD_ARG;
    const QByteArray path = fileName.toUtf8();
    tinyxml2::XMLDocument doc;
    int result = CXmlFile::Load(doc, path.constData());
    if (result == CXmlFile::XML_OK) {
        // From here the parser's code replaces the load result. The index is published even after
        // a partial read, so the decoders of the monitors made before a cut are still offered.
        result = parseXML(doc);
        saveDecoderSetting();
    }
    // A missing file is a new wall; any other failure keeps the file aside before a save.
    if (result != CXmlFile::XML_IO_ERROR || CXmlFile::FileExists(path.constData()))
        m_file.NoteLoad(path.constData(), result);
    if (result != CXmlFile::XML_OK)
        ReportDamage(fileName, result);
    return result;
}

bool CTVWall::ReportDamage(const QString& fileName, int readResult)
{
    // A wall cut short in its monitors still shows those read before the cut.
    const FILE_OUTCOME outcome = readResult == MissingAttribute ? FILE_OUTCOME::ReadWhatItCould : FILE_OUTCOME::EmptyPage;
    return CFileProblems::Instance().ReportUnusable(FILE_KIND::TvWall, fileName,
                                                   CheckXmlFile(fileName, {QStringLiteral("TVWALL")}), readResult, outcome);
}

int CTVWall::savetoXML(const QString& fileName)
{
    if (fileName.isEmpty())
        return CXmlFile::XML_BAD_ARG;
    tinyxml2::XMLDocument doc;
    buildXML(doc);
    const int result = m_file.SaveGuarded(doc, fileName.toUtf8().constData());
    // The store's decoders are those of the file: a wall that was not written publishes none.
    if (result == CXmlFile::XML_OK)
        saveDecoderSetting();
    return result;
}

int CTVWall::parseXML(const tinyxml2::XMLDocument& doc)
{
    const tinyxml2::XMLElement* wall = doc.FirstChildElement("TVWALL");
    if (!wall)
        return NoWall;
    long width = 0;
    long height = 0;
    if (!ReadLong(wall, "WIDTH", width) || !ReadLong(wall, "HEIGHT", height))
        return MissingAttribute;
    // Reached only when both sizes were present, so a refused wall leaves the frame and the index
    // as they were. A width of 0 becomes 1.
    m_frame->resize(Clamp(width, 1, kMaxSide), Clamp(height, 1, kMaxSide));
    m_decoders.clear();
    int result = Ok;
    int made = 0;
    for (const tinyxml2::XMLElement* e = wall->FirstChildElement("MONITOR"); e; e = e->NextSiblingElement()) {
        long left = 0;
        long top = 0;
        long w = 0;
        long h = 0;
        unsigned long devId = 0;
        // One monitor without its place, size or DEVID ends the read with MissingAttribute, while
        // those made earlier stay. INDEX and SCRN are not asked for.
        if (!ReadLong(e, "LEFT", left) || !ReadLong(e, "TOP", top) || !ReadLong(e, "WIDTH", w)
            || !ReadLong(e, "HEIGHT", h) || !ReadUnsigned(e, "DEVID", devId)) {
            result = MissingAttribute;
            break;
        }
        // Reaching the limit is no error: the remaining monitors are left out and the result stays
        // Ok.
        if (made >= kMaxMonitors)
            break;
        // addItem is given no rectangle, so the place goes in as the canvas's selection first. A
        // place that yields no item is skipped and does not count towards kMaxMonitors.
        m_canvas->setPixelSelection(QRect(Clamp(left, 0, kMaxSide), Clamp(top, 0, kMaxSide), Clamp(w, 1, kMaxSide),
                                          Clamp(h, 1, kMaxSide)));
        CGridPanelItem* item = m_canvas->addItem(false);
        if (!item)
            continue;
        ++made;
        item->setDecoder(static_cast<ulong>(static_cast<quint32>(devId)));
        // The key is the id the item reports back, not the number from the file, so the index
        // agrees with what the monitor holds.
        const auto id = static_cast<quint32>(item->decoderId());
        // A decoder is shown by one monitor: a second one in the file stays unbound.
        if (id != 0 && m_decoders.contains(id))
            item->setDecoder(0);
        else if (id != 0)
            m_decoders.insert(id, item);
        // The division the data store holds for the decoder, whatever SCRN says.
        item->setScreenNum(CDataManager::Instance()->GetDecoderScreenNum(static_cast<int>(item->decoderId())));
    }
    m_canvas->clearSelection();
    return result;
}

int CTVWall::buildXML(tinyxml2::XMLDocument& doc) const
{
    doc.InsertEndChild(doc.NewDeclaration("xml version=\"1.0\" encoding=\"UTF-8\""));
    tinyxml2::XMLElement* wall = doc.NewElement("TVWALL");
    wall->SetAttribute("WIDTH", m_frame->width());
    wall->SetAttribute("HEIGHT", m_frame->height());
    int index = 0;
    const auto& items = m_canvas->items();
    for (auto it = items.cbegin(); it != items.cend(); ++it) {
        const QRect r = it.value().boundingRect();
        tinyxml2::XMLElement* monitor = doc.NewElement("MONITOR");
        // A running number in the order the items are walked; parseXML does not read it back.
        monitor->SetAttribute("INDEX", index++);
        monitor->SetAttribute("LEFT", r.left());
        monitor->SetAttribute("TOP", r.top());
        monitor->SetAttribute("WIDTH", r.width());
        monitor->SetAttribute("HEIGHT", r.height());
        monitor->SetAttribute("SCRN", it.key()->screenNum());
        // Written unsigned to match ReadUnsigned: the 32 bits of -1 go out as 4294967295 and come
        // back as the same id.
        monitor->SetAttribute("DEVID", static_cast<unsigned>(it.key()->decoderId()));
        wall->InsertEndChild(monitor);
    }
    doc.InsertEndChild(wall);
    return Ok;
}

void CTVWall::changeEditMode(bool bEditable)
{
    m_canvas->setEditable(bEditable);
    m_frame->setState(bEditable ? 2 : 0);
}

void CTVWall::setShowMessage(const QString& text, int decoderId, int screen)
{
    m_canvas->setShowMessage(text, decoderId, screen);
}

// Moves a decoder to `item` and keeps one monitor per decoder. Say monitor A shows 7 and B shows
// 9, and B is given 7: A is set to 0, the entry for 7 is removed, the entry for 9 is erased, and 7
// then points to B.
void CTVWall::onDecoderSeted(ulong id, ulong oldId, CGridPanelItem* item)
{
    const auto newKey = static_cast<quint32>(id);
    auto it = m_decoders.find(newKey);
    if (it != m_decoders.end() && it.value() != item)
        it.value()->setDecoder(0);
    // Looks the key up afresh instead of using `it`, so it holds even if unbinding the other
    // monitor has changed the map.
    m_decoders.remove(newKey);
    auto old = m_decoders.find(static_cast<quint32>(oldId));
    // The old id may meanwhile belong to another monitor; its entry goes only if it still points
    // to this item.
    if (old != m_decoders.end() && old.value() == item)
        m_decoders.erase(old);
    if (newKey != 0)
        m_decoders.insert(newKey, item);
}

void CTVWall::changeScreenNum(ulong id, int num)
{
    if (num == 0)
        num = CDataManager::Instance()->GetDecoderScreenNum(static_cast<int>(id));
    m_canvas->changeScreenNum(id, num);
}

void CTVWall::saveDecoderSetting()
{
    std::map<int, CGridPanelItem*> decoders;
    for (auto it = m_decoders.cbegin(); it != m_decoders.cend(); ++it) {
        if (it.key() != 0)
            decoders[static_cast<int>(it.key())] = it.value();
    }
    // Replaces the store's map as a whole, so a decoder taken off the wall disappears from it too.
    // The values are plain pointers to monitors that the wall's canvas holds.
    CDataManager::Instance()->m_tvWallDecoders = std::move(decoders);
}
