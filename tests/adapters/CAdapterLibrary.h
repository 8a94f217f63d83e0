// An adapter library loaded the way the engine loads it: every function looked up by name.
#pragma once

#include <string>

#include "adapters/contract/QarnContract.h"
#include "platform/loader/CDynamicLibrary.h"

// Opens a shared library and fills one typed function pointer per contract function, with both the
// members and the lookups generated from the QARN_CONTRACT_FUNCTIONS list. The pointers stay null
// until Load resolves them. Load gives up at the first missing export and leaves the later ones
// null, so check its result before calling through them.
class CAdapterLibrary {
public:
    bool Load(const std::string& path, std::string& error)
    {
        if (!m_library.Open(path)) {
            error = m_library.LastError();
            return false;
        }
#define QARN_RESOLVE(name)                                                                   \
    name = m_library.Resolve<decltype(&::name)>(#name);                                      \
    if (name == nullptr) {                                                                   \
        error = "missing export " #name;                                                     \
        return false;                                                                        \
    }
        QARN_CONTRACT_FUNCTIONS(QARN_RESOLVE)
#undef QARN_RESOLVE
        return true;
    }

// The leading :: reaches the contract's global declaration, since the member being declared has
// the same name.
#define QARN_POINTER(name) decltype(&::name) name = nullptr;
    QARN_CONTRACT_FUNCTIONS(QARN_POINTER)
#undef QARN_POINTER

private:
    CDynamicLibrary m_library;
};
