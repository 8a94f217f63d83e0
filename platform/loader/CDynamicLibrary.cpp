/*
 * Owns one dlopen handle, with null meaning that no library is held. Open, move assignment and the
 * destructor all release through Close, which nulls the handle so that a repeated call does
 * nothing.
 */
#include "platform/loader/CDynamicLibrary.h"

#include <dlfcn.h>

#include <utility>

CDynamicLibrary::~CDynamicLibrary()
{
    Close();
}

CDynamicLibrary::CDynamicLibrary(CDynamicLibrary&& other) noexcept
    : m_handle(std::exchange(other.m_handle, nullptr)),
      m_path(std::move(other.m_path)),
      m_lastError(std::move(other.m_lastError))
{
}

CDynamicLibrary& CDynamicLibrary::operator=(CDynamicLibrary&& other) noexcept
{
    if (this != &other) {
        Close();
        m_handle = std::exchange(other.m_handle, nullptr);
        m_path = std::move(other.m_path);
        m_lastError = std::move(other.m_lastError);
    }
    return *this;
}

bool CDynamicLibrary::Open(const std::string& path)
{
    // The old library goes first, so a failed Open leaves none held, while m_path names the one
    // that failed.
    Close();
    m_path = path;
    m_lastError.clear();
    dlerror();  // forget an older error so the text below is this call's
    m_handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (m_handle == nullptr) {
        const char* text = dlerror();
        m_lastError = text != nullptr ? text : "unknown loader error";
        return false;
    }
    return true;
}

void CDynamicLibrary::Close()
{
    if (m_handle != nullptr) {
        dlclose(m_handle);
        m_handle = nullptr;
    }
}

void* CDynamicLibrary::Symbol(const char* name) const
{
    // A null handle must not reach dlsym: glibc reads it as RTLD_DEFAULT and would search the
    // whole process.
    if (m_handle == nullptr || name == nullptr) {
        return nullptr;
    }
    return dlsym(m_handle, name);
}
