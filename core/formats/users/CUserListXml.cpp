/*
 * Keeps the operator list in a map ordered by id and converts it to and from userlist.xml. Loading
 * parses into a separate document before touching the map, and saving rebuilds the document from
 * the map and the next id. Both go through m_file, so a path whose load stopped short is
 * remembered until the next save to it. Lookups by id use the map, lookups by name scan it. The
 * single walk cursor is shared state, so methods that remove entries also move it.
 */
#include "core/formats/users/CUserListXml.h"

#include <cstring>

#include <tinyxml2.h>

#include "core/formats/xml/XmlAttributes.h"

int CUserListXml::LoadFile(const char* path)
{
    if (path == nullptr)
        return USERLIST_BAD_ARG;
    tinyxml2::XMLDocument doc;
    int result = CXmlFile::Load(doc, path);
    // Entries are dropped only after a successful parse. If ReadDocument then stops early, the
    // entries read so far stay in the map, and the code noted below makes the next save keep the
    // old file aside.
    if (result == USERLIST_OK) {
        ClearUsers();
        result = ReadDocument(doc);
    }
    m_file.NoteLoad(path, result);
    return result;
}

int CUserListXml::ReadDocument(const tinyxml2::XMLDocument& doc)
{
    const tinyxml2::XMLElement* root = doc.FirstChildElement("Userinfo");
    if (root == nullptr)
        return USERLIST_NO_ROOT;
    if (const tinyxml2::XMLElement* global = root->FirstChildElement("GlobalID")) {
        if (!XmlReadNumber(global, "ID", m_nextId))
            return USERLIST_NO_NUMBER;
    }
    // Entries are stored by id, so a repeated UserID keeps the last one. The key is signed: UserID
    // 4294967295 is stored under key -1 and sorts before id 1.
    for (const tinyxml2::XMLElement* ue = root->FirstChildElement("User"); ue != nullptr;
         ue = ue->NextSiblingElement("User")) {
        USER_LIST_ITEM item{};
        if (!XmlReadNumber(ue, "UserID", item.UserID))
            return USERLIST_NO_NUMBER;
        const char* name = XmlReadText(ue, "UserName");
        if (name == nullptr)
            return USERLIST_NO_TEXT;
        XmlCopyText(item.UserName, name);
        m_users[static_cast<int32_t>(item.UserID)] = item;
    }
    return USERLIST_OK;
}

int CUserListXml::SaveFile(const char* path)
{
    if (path == nullptr)
        return USERLIST_BAD_ARG;
    tinyxml2::XMLDocument doc;
    doc.InsertEndChild(doc.NewDeclaration());
    tinyxml2::XMLElement* root = doc.NewElement("Userinfo");
    doc.InsertEndChild(root);
    tinyxml2::XMLElement* global = doc.NewElement("GlobalID");
    root->InsertEndChild(global);
    XmlWriteUInt(global, "ID", static_cast<uint32_t>(m_nextId));
    for (const auto& [id, item] : m_users) {
        (void)id;
        tinyxml2::XMLElement* ue = doc.NewElement("User");
        root->InsertEndChild(ue);
        XmlWriteUInt(ue, "UserID", item.UserID);
        ue->SetAttribute("UserName", XmlFieldText(item.UserName).c_str());
    }
    return m_file.SaveGuarded(doc, path);
}

// Lower-cases both sides, so "Admin" is found by "admin". AddUser relies on this to refuse names
// differing only in case.
bool CUserListXml::IsUserExist(const QString& name) const
{
    const QString wanted = name.toLower();
    for (const auto& [id, item] : m_users) {
        (void)id;
        if (QString::fromStdString(XmlFieldText(item.UserName)).toLower() == wanted)
            return true;
    }
    return false;
}

bool CUserListXml::IsUserExist(const char* name) const
{
    return name != nullptr && IsUserExist(QString::fromUtf8(name));
}

// Writes the new id into the caller's item as well as the stored copy. With next id 5 and ids 5
// and 6 in use, the item gets 7 and the next id becomes 8.
int CUserListXml::AddUser(USER_LIST_ITEM* item)
{
    if (item == nullptr)
        return -1;
    const QString name = QString::fromStdString(XmlFieldText(item->UserName));
    if (!IsValidUserName(name) || IsUserExist(name))
        return -1;
    // The next id only grows; skip an id a hand-edited file already uses rather than replace it.
    while (m_users.count(m_nextId) != 0)
        ++m_nextId;
    const int32_t id = m_nextId++;
    item->UserID = static_cast<uint32_t>(id);
    m_users[id] = *item;
    return id;
}

int CUserListXml::DelUser(uint32_t userId)
{
    const auto it = m_users.find(static_cast<int32_t>(userId));
    if (it == m_users.end())
        return -1;
    // Erasing invalidates iterators to the entry, so a cursor resting on it must step off first.
    if (it == m_cursor)
        ++m_cursor;
    m_users.erase(it);
    return 0;
}

// Case matters here, unlike in IsUserExist: "admin" does not remove "Admin".
int CUserListXml::DelUserByName(const char* name)
{
    if (name == nullptr)
        return -1;
    for (auto it = m_users.begin(); it != m_users.end(); ++it) {
        if (XmlFieldText(it->second.UserName) == name) {
            if (it == m_cursor)
                ++m_cursor;
            m_users.erase(it);
            return 0;
        }
    }
    return -1;
}

int CUserListXml::GetUser(uint32_t userId, USER_LIST_ITEM* out) const
{
    const auto it = m_users.find(static_cast<int32_t>(userId));
    if (it == m_users.end())
        return -1;
    // A null out turns the call into a plain existence test.
    if (out != nullptr)
        *out = it->second;
    return 0;
}

int CUserListXml::GetFirstUser(USER_LIST_ITEM* out)
{
    m_cursor = m_users.begin();
    if (m_cursor == m_users.end())
        return -1;
    if (out != nullptr)
        *out = m_cursor->second;
    return 0;
}

int CUserListXml::GetNextUser(USER_LIST_ITEM* out, bool erase)
{
    // Stepping past the end is undefined for a map iterator, so a finished or never started walk
    // stops here.
    if (m_cursor == m_users.end())
        return -1;
    if (erase)
        m_cursor = m_users.erase(m_cursor);
    else
        ++m_cursor;
    if (m_cursor == m_users.end())
        return -1;
    if (out != nullptr)
        *out = m_cursor->second;
    return 0;
}

int CUserListXml::ClearUsers()
{
    m_users.clear();
    m_cursor = m_users.end();
    return 0;
}

int CUserListXml::CopyFrom(const CUserListXml* other)
{
    if (other == nullptr)
        return -1;
    if (other == this)
        return 0;
    m_users = other->m_users;
    // The cursor must point into this object's own map, and the assignment replaced its entries; a
    // walk has to restart with GetFirstUser.
    m_cursor = m_users.end();
    m_nextId = other->m_nextId;
    return 0;
}

std::unique_ptr<CUserListXml> CUserListXml::Clone() const
{
    auto copy = std::make_unique<CUserListXml>();
    copy->CopyFrom(this);
    return copy;
}

bool CUserListXml::IsValidUserName(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    // Counts bytes, not characters: 85 three-byte characters make 255 and pass, 86 make 258 and
    // fail. The limit leaves room for the terminating zero in UserName.
    if (name.toUtf8().size() > 255)
        return false;
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0))
            return false;
        if (u == '"' || u == '\'' || u == '`' || u == '/' || u == '\\')
            return false;
        // Refuses invisible characters such as U+200B or U+2028, which could make two different
        // names look alike.
        if (c.category() == QChar::Other_Format || c.category() == QChar::Separator_Line
            || c.category() == QChar::Separator_Paragraph)
            return false;
    }
    return true;
}
