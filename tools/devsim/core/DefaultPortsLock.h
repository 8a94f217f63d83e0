// The families' default discovery ports are one set per machine. A devsim program serves them
// while nobody else wants them; a test that searches there needs them for itself, and must get
// them even from a devsim that runs for hours (a demo's). Two lock files in /tmp, which every
// user of the machine can open, share them out:
//
//   the ports lock   a devsim holds it shared while it answers on the default ports; a searcher
//                    holds it alone while it has them;
//   the wanted lock  a searcher holds it alone from before it asks for the ports until it is
//                    done with them. A devsim looks at it several times a second: while it is
//                    held, the devsim stops answering on the default ports and drops its share,
//                    and it takes them back once the searcher is done.
//
// So a searcher waits a moment, never for a devsim to end, and neither finds the other on a port.
#pragma once

#include <string>

namespace devsim {

// One lock file of the machine (flock), opened so that every user can lock it: made readable and
// writable for all when this process makes it, and opened for reading only when another user
// made it with narrower rights, which locking needs no more than.
class CMachineLockFile {
public:
    explicit CMachineLockFile(const char* path);
    ~CMachineLockFile();
    CMachineLockFile(const CMachineLockFile&) = delete;
    CMachineLockFile& operator=(const CMachineLockFile&) = delete;

    bool IsOpen() const { return m_fd >= 0; }
    // Takes the lock without waiting; false when another holds it in a way that excludes this.
    bool TryLock(bool exclusive);
    void Unlock();
    // Whether another holds the lock alone at this moment (this file's own lock is dropped).
    bool HeldAloneByAnother();

private:
    int m_fd = -1;
};

// A devsim's side: whether it may answer on the default ports now.
class CDefaultPortsShare {
public:
    CDefaultPortsShare();
    // True when a searcher wants the ports: a devsim that answers there lets them go.
    bool Wanted();
    // Takes a share of the ports when no searcher wants or has them; true while it is held.
    bool Take();
    // Drops the share, once the ports are no longer answered on.
    void Drop();
    bool Held() const { return m_held; }

private:
    CMachineLockFile m_ports;
    CMachineLockFile m_wanted;
    bool m_held = false;
};

// A searcher's side: the default ports for itself, from Take until it is destroyed.
class CDefaultPortsClaim {
public:
    CDefaultPortsClaim();
    // Says that the ports are wanted, then waits until every devsim let them go (each does
    // within a second of looking, unless it is stopped) or another searcher is done, at most
    // waitMs; false with the reason in error when they did not come.
    bool Take(int waitMs, std::string& error);

private:
    CMachineLockFile m_ports;
    CMachineLockFile m_wanted;
};

// Where the two locks are.
extern const char* const kDefaultPortsLockPath;
extern const char* const kDefaultPortsWantedPath;

}  // namespace devsim
