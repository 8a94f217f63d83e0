// One loaded play library. The registry creates it with the library's number and its module;
// the play library's own functions (PlayApi_...) are looked up by name at each call through
// Resolve, and a missing one fails its call.
#pragma once

#include <memory>

#include "platform/loader/CDynamicLibrary.h"

class CPlaySdk {
public:
    CPlaySdk(int index, std::unique_ptr<CDynamicLibrary> library)
        : m_index(index), m_library(std::move(library))
    {
    }
    virtual ~CPlaySdk() = default;
    CPlaySdk(const CPlaySdk&) = delete;
    CPlaySdk& operator=(const CPlaySdk&) = delete;

    int Index() const { return m_index; }
    void Unload()
    {
        if (m_library) {
            m_library->Close();
        }
    }

    // The function named name, or null when the library lacks it or is not loaded.
    template <typename Fn>
    Fn Resolve(const char* name) const
    {
        return m_library && m_library->IsOpen() ? m_library->Resolve<Fn>(name) : nullptr;
    }

private:
    int m_index;
    std::unique_ptr<CDynamicLibrary> m_library;
};
