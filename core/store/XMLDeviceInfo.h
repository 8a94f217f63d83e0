#pragma once

#include "core/store/DeviceInfo.h"

#include "core/thread/CMyThread.h"

#include <QString>

#include <tinyxml2.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

// The model of an operator's device file data.xml:
//
//   <DeviceInfo>
//     <GlobalID ID="next id"/>
//     <Device ID bIp MAC DevName Adress Port UserName EncPassWord TotalChannel DigitChannel
//             AlarmChannel DevFac DevType OrgID/>   (one per device, in the order added)
//   </DeviceInfo>
//
// The model keeps the parsed document and changes it element by element, so whatever a file
// holds beyond what the model writes (unknown attributes, attribute order, elements it cannot
// read) survives a rewrite. Passwords are written only enciphered (EncPassWord); a plain
// PassWord of an older file is read, enciphered in the document as the file loads (which
// counts as a change), and so never written back in clear.
//
// The data store's model also runs a save thread (Start): one tick a second of the process
// clock, writing the file on the 30th tick at which it is found changed (or at once after
// RequestSave).
//
// A file that exists but did not load (unreadable, not XML) is left as it is while the model
// is unchanged; the first save of a changed model keeps it as "data.xml.broken" beside the new
// file, so neither the old devices nor the new ones are lost.
//
// Results: 0 success, -101 bad argument or nothing to work on, -102 reading or writing the
// file failed, -401 a required attribute is missing, -1 not found.
//
// Thread safety: every public operation may be called from any thread; one mutex guards the
// document, and the file is written from a printed copy so editing never waits for the disk,
// except behind an operator's change (the ...Now operations), which holds the document until
// its write is done so that taking it back cannot undo anything else. Writes are made one at a
// time in the order of their prints. No operation hands out an element: the save thread reads
// the document at any time.
class XMLDeviceInfo
{
public:
    static constexpr int kSaveEveryTicks = 30;
    static constexpr int kTickMs = 1000;

    XMLDeviceInfo();
    // Stops the save thread and writes a changed document once more (a change younger than
    // 30 ticks is not lost).
    ~XMLDeviceInfo();

    XMLDeviceInfo(const XMLDeviceInfo&) = delete;
    XMLDeviceInfo& operator=(const XMLDeviceInfo&) = delete;

    // Remembers the path and parses the file. -101 for an empty path; -102 when the file is
    // missing or does not parse (the error goes to the log).
    int LoadFile(const QString& path);
    // Sets the path that SaveFile writes to (for models that never load).
    void SetPath(const QString& path);
    QString Path() const;

    // Writes the document atomically (a crash or a full disk never leaves a cut file).
    // -101 without path or document; -102 when writing fails, or when a file that did not
    // load cannot be kept aside first (it is then left untouched).
    int SaveFile();

    // Starts the save thread with the calling thread's priority (once).
    void Start();
    bool IsRunning() const;
    // One tick of the save thread; always 1.
    int AutoSaveTick();
    // Ends the save thread and waits for it; 0.
    int Stop();
    // The next tick writes the file.
    void RequestSave();
    bool IsDirty() const;

    // Gives the record the next id (written into its ID) and appends its element. The id is
    // never one that an element of the document already has. The new id, or 0 when the
    // password cannot be enciphered (no installation key).
    int AddDevice(DEVICE_INFO* device);
    // Rewrites the element of that id in place (attributes keep their places). 0, or -1
    // when no element has that id, -101 for a null record or when the password cannot be
    // enciphered (no installation key; the element is left as it was).
    int UpdateDevice(int id, const DEVICE_INFO* device);
    // Removes the element of that id: 0; -1 when there is no root or no such element.
    int DelDevice(int id);

    // The operator's changes, written at once: 0 when the file holds the change (with whatever
    // else the document held unsaved). -102 when it cannot be written (or a file that did not
    // load cannot be kept aside first): the change is taken back, the document is as it was.
    // -101 (the password cannot be enciphered, or no record) and -1 (no element of that id)
    // change nothing. A model without a path (a store with no operator) only changes.
    int AddDeviceNow(DEVICE_INFO* device); // the new id into device->ID
    int UpdateDeviceNow(int id, const DEVICE_INFO* device);
    int DelDeviceNow(int id);
    // Why the last write of the file failed, in the system's words; empty after a good one.
    QString LastWriteError() const;
    // Empties the document down to its root and next id (not counted as a change); a model
    // that never loaded gets such a document, so an empty list can be saved too.
    void Clear();

    // Walk in document order: 0 and the record; -1 at the end. A partly readable element is
    // handed over with the fields read before the missing attribute.
    int GetFirstDevice(DEVICE_INFO* device);
    int GetNextDevice(DEVICE_INFO* device);

    // GlobalID's ID into *id and as the next id: 0; -1 without root or GlobalID; -401
    // when GlobalID has no ID.
    int GetGlobalID(int* id);
    // Sets GlobalID's ID (creating GlobalID at the end of the root): 0; -1 without root.
    int UpdateGlobalID(int id);
    int NextId() const;

    // Some element that reads without error has this DevName, Adress or MAC (exact bytes).
    bool IsNameExist(const char* name) const;
    bool IsAddressExist(const char* address) const;
    bool IsMacExist(const char* mac) const;

    // Element conversion; public for the tests of the file format.
    static int ParseDevice(const tinyxml2::XMLElement* element, DEVICE_INFO* device);
    static int WriteDevice(tinyxml2::XMLElement* element, const DEVICE_INFO* device);

private:
    struct Printed;
    static int SaveLoop(void* self);
    // With m_mutex held: the document printed for a write; -101 without path or document,
    // -102 when the file did not load and nothing changed since.
    int PrintLocked(Printed* printed);
    // Keeps a file that did not load aside, then writes the print atomically. No lock needed.
    static int WritePrinted(const Printed& printed, bool* keptAside, QString* error);
    void AfterWriteLocked(const Printed& printed, int result, bool keptAside, const QString& error);
    // One change and its write, with both locks held; the change is taken back when the write fails.
    int Commit(const std::function<int()>& change);
    int AddLocked(DEVICE_INFO* device);
    int UpdateLocked(int id, const DEVICE_INFO* device);
    int DelLocked(int id);
    enum class Field { Name, Address, Mac };
    bool IsFieldExist(Field field, const char* text) const;
    tinyxml2::XMLElement* Root() const;
    tinyxml2::XMLElement* FindDevice(int id) const;
    tinyxml2::XMLElement* FindGlobalID() const;
    int HighestId() const;
    int ReadCursor(DEVICE_INFO* device);
    void EncipherPlainPasswords();
    // The document of an empty list: root and next id (m_mutex held).
    void MakeEmptyListLocked();
    void MarkChanged();

    mutable std::mutex m_mutex; // guards everything below down to m_walk
    QString m_path;
    QString m_brokenPath; // a file that exists but did not load; kept aside before a rewrite
    std::unique_ptr<tinyxml2::XMLDocument> m_document;
    tinyxml2::XMLElement* m_walk = nullptr;
    int m_nextId = 1;
    uint64_t m_changes = 0;      // counts changes of the document
    uint64_t m_savedChanges = 0; // m_changes at the last successful write
    bool m_saveNow = false;
    QString m_lastWriteError;

    std::mutex m_writeMutex; // one print and write of the file at a time; taken before m_mutex
    int m_dirtyTicks = 0;    // used by the tick only

    CMyThread m_thread;
    std::atomic<bool> m_stop{false};
};
