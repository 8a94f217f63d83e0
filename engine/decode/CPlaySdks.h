#pragma once

#include <vector>

class CPlaySdk;

// Where decode channels find the play library of an index. By default the play libraries the
// SDK registry loaded; a test installs a source of its own before it opens channels.
//
// Threads: Get, IndexFor and All may be called from any thread; Install only while no channel
// is in use.
class CPlaySdks {
public:
    class Source {
    public:
        virtual ~Source() = default;
        // The play library under an index, or null.
        virtual CPlaySdk* Get(int index) = 0;
        // The play library named for an adapter's factory number, or -1 when none is named.
        virtual int IndexFor(int factory) = 0;
        // Every loaded play library.
        virtual std::vector<CPlaySdk*> All() = 0;
    };

    static CPlaySdk* Get(int index);
    static int IndexFor(int factory);
    static std::vector<CPlaySdk*> All();

    // Installs `source` (not owned; null restores the SDK registry's libraries).
    static void Install(Source* source);
};

// Installs a source for the life of a scope.
class CPlaySdksOverride {
public:
    explicit CPlaySdksOverride(CPlaySdks::Source& source) { CPlaySdks::Install(&source); }
    ~CPlaySdksOverride() { CPlaySdks::Install(nullptr); }
    CPlaySdksOverride(const CPlaySdksOverride&) = delete;
    CPlaySdksOverride& operator=(const CPlaySdksOverride&) = delete;
};
