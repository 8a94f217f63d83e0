#pragma once

#include "engine/login/IDeviceSdk.h"

#include <vector>

// Where the engine's modules find the adapter of a factory number. By default the adapters the
// SDK registry has loaded; a test installs a source of its own before it creates the engine.
//
// Threads: Get and All may be called from any thread; Install only while no engine runs.
class CDeviceSdks {
public:
    class Source {
    public:
        virtual ~Source() = default;
        // The adapter of a factory number, or null.
        virtual IDeviceSdk* Get(int factory) = 0;
        // Every loaded adapter in ascending factory number (the SDK list's order).
        virtual std::vector<IDeviceSdk*> All() = 0;
    };

    static IDeviceSdk* Get(int factory);
    static std::vector<IDeviceSdk*> All();

    // Installs `source` (not owned; null restores the SDK registry's adapters).
    static void Install(Source* source);
};

// Installs a source for the life of a scope.
class CDeviceSdksOverride {
public:
    explicit CDeviceSdksOverride(CDeviceSdks::Source& source) { CDeviceSdks::Install(&source); }
    ~CDeviceSdksOverride() { CDeviceSdks::Install(nullptr); }
    CDeviceSdksOverride(const CDeviceSdksOverride&) = delete;
    CDeviceSdksOverride& operator=(const CDeviceSdksOverride&) = delete;
};
