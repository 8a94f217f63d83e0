#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include <QString>

#include "core/formats/users/UserListItem.h"
#include "core/formats/xml/CXmlFile.h"

// Every operator of the installation, file userlist.xml: id and name of each, and the next free
// id (GlobalID). Ids only grow, so a removed operator's id is never handed out again.
// No lock: used from the GUI thread.
class CUserListXml
{
public:
    enum Result {
        USERLIST_OK = 0,
        USERLIST_BAD_ARG = -101,
        USERLIST_IO_ERROR = -102,
        USERLIST_NO_ROOT = -201,
        USERLIST_NO_NUMBER = -401,
        USERLIST_NO_TEXT = -402,
    };

    CUserListXml() = default;
    CUserListXml(const CUserListXml&) = delete;
    CUserListXml& operator=(const CUserListXml&) = delete;

    // -101 null path; -102 not opened or not parsed (list unchanged); otherwise the entries are
    // replaced by the file's: 0, -201 no `Userinfo` root, -401 a `GlobalID` without ID or a `User`
    // without UserID, -402 a `User` without UserName. The next id is kept when the file has no
    // `GlobalID`.
    int LoadFile(const char* path);
    // Whole-file atomic rewrite: -101 null path, -102 not written, 0.
    int SaveFile(const char* path);

    // An entry's name equals name, both compared in lower case.
    bool IsUserExist(const QString& name) const;
    bool IsUserExist(const char* name) const;
    // -1 when the name exists or is not a valid operator name; else gives the item the next id,
    // stores a copy and returns that id (the next id then grows by one).
    int AddUser(USER_LIST_ITEM* item);
    int DelUser(uint32_t userId);
    // Removes the first entry whose name equals name byte-wise: 0, or -1 when there is none.
    int DelUserByName(const char* name);
    int GetUser(uint32_t userId, USER_LIST_ITEM* out) const;
    // Cursor walk in ascending id order. GetNextUser with erase removes the entry at the cursor
    // first (every caller in the program passes false).
    int GetFirstUser(USER_LIST_ITEM* out);
    int GetNextUser(USER_LIST_ITEM* out, bool erase = false);
    int ClearUsers();
    int CopyFrom(const CUserListXml* other);
    std::unique_ptr<CUserListXml> Clone() const;

    int32_t GetNextId() const { return m_nextId; }
    size_t UserCount() const { return m_users.size(); }

    // The login-name rule for operators. An operator's name names the operator's folder and the
    // operator's log tables, so it must be 1-255 bytes of UTF-8 without control characters, quote
    // characters (" ' `) or path separators (/ \), and not "." or "..". Blanks are allowed.
    static bool IsValidUserName(const QString& name);

private:
    int ReadDocument(const tinyxml2::XMLDocument& doc);

    std::map<int32_t, USER_LIST_ITEM> m_users;
    std::map<int32_t, USER_LIST_ITEM>::iterator m_cursor = m_users.end();
    int32_t m_nextId = 1;
    CXmlFile m_file;
};
