// One shared library loaded at run time (dlopen/dlsym/dlclose).
//
// The library is opened with RTLD_NOW | RTLD_LOCAL: a missing dependency fails the load at once
// rather than at the first call, and its symbols never leak into other libraries. Libraries we
// build for the SDK folder carry a RUNPATH of $ORIGIN, so their own dependencies are found beside
// them without changing the process's working folder (which other threads may rely on).
//
// Open/Close are not thread-safe against each other; Symbol may be called from any thread while
// the library stays open.
#pragma once

#include <string>

class CDynamicLibrary {
public:
    CDynamicLibrary() = default;
    ~CDynamicLibrary();
    CDynamicLibrary(const CDynamicLibrary&) = delete;
    CDynamicLibrary& operator=(const CDynamicLibrary&) = delete;
    CDynamicLibrary(CDynamicLibrary&& other) noexcept;
    CDynamicLibrary& operator=(CDynamicLibrary&& other) noexcept;

    // Loads the library at path (closing one held before). False with LastError() on failure.
    bool Open(const std::string& path);
    // Unloads the library; symbols looked up before are invalid afterwards.
    void Close();
    bool IsOpen() const { return m_handle != nullptr; }

    // Address of an exported symbol, or null when the library is not open or lacks it.
    void* Symbol(const char* name) const;

    // Typed lookup: Resolve<decltype(&Fn)>("Fn").
    template <typename Fn>
    Fn Resolve(const char* name) const
    {
        return reinterpret_cast<Fn>(Symbol(name));
    }

    // The loader's text for the last failed Open (empty after a successful one).
    const std::string& LastError() const { return m_lastError; }
    const std::string& Path() const { return m_path; }

private:
    void* m_handle = nullptr;
    std::string m_path;
    std::string m_lastError;
};
