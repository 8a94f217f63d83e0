// An adapter library loaded by path, as the engine's binding loads it: every contract function is
// looked up by name at each call, and a missing one does nothing and reports 0 or false.
#pragma once

#include "engine/login/IDeviceSdk.h"
#include "platform/loader/CDynamicLibrary.h"

#include <string>

// Forwards each device call to the C function of the same purpose in a library opened at run time.
// The constructor opens the library and initialises it with the factory number, the calls between
// pass their arguments and results straight through, and the destructor uninitialises it. All
// lookups go through Fn, which turns a symbol name into a typed function pointer.
class LibraryDeviceSdk : public IDeviceSdk {
public:
    // A failed open does not throw; the object still exists and Loaded() tells the caller, so
    // check that before relying on results.
    LibraryDeviceSdk(int factory, const std::string& path) : m_factory(factory)
    {
        if (m_library.Open(path)) {
            if (auto init = Fn<decltype(&Qarn_InitSDK)>("Qarn_InitSDK"))
                init(factory);
        }
    }
    ~LibraryDeviceSdk() override
    {
        // Runs in the destructor body because members are destroyed after it, so m_library still
        // exists while the library shuts down.
        if (auto uninit = Fn<decltype(&Qarn_UnInitSDK)>("Qarn_UnInitSDK"))
            uninit();
    }
    bool Loaded() const { return m_library.IsOpen(); }

    int Factory() const override { return m_factory; }
    int32_t LoginDevice(const char* a, int32_t p, const char* u, const char* pw, LOGIN_RESULT_INFO* i,
                        int32_t r) override
    {
        auto f = Fn<decltype(&Qarn_LoginDevice)>("Qarn_LoginDevice");
        return f ? f(a, p, u, pw, i, r) : 0;
    }
    void Logout(int32_t h) override
    {
        if (auto f = Fn<decltype(&Qarn_Logout)>("Qarn_Logout"))
            f(h);
    }
    bool GetDevConfig(int32_t h, int32_t c, int32_t ch, void* b, int32_t t, int32_t e, bool raw) override
    {
        auto f = Fn<decltype(&Qarn_GetDevConfig)>("Qarn_GetDevConfig");
        return f ? f(h, c, ch, b, t, e, raw) : false;
    }
    bool SetDevConfig(int32_t h, int32_t c, int32_t ch, const void* b, int32_t e, bool raw) override
    {
        auto f = Fn<decltype(&Qarn_SetDevConfig)>("Qarn_SetDevConfig");
        return f ? f(h, c, ch, b, e, raw) : false;
    }
    bool SendPtzCtrl(int32_t h, int32_t ch, int32_t code, PTZ_PARAM* p, void* a, int32_t x, bool fl) override
    {
        auto f = Fn<decltype(&Qarn_SendPtzCtrl)>("Qarn_SendPtzCtrl");
        return f ? f(h, ch, code, p, a, x, fl) : false;
    }
    bool SearchDevice(SEARCH_DEVICE_INFO* out, int32_t* count, int32_t wait) override
    {
        auto f = Fn<decltype(&Qarn_SearchDevice)>("Qarn_SearchDevice");
        return f ? f(out, count, wait) : false;
    }
    void SetMessageCallback(int32_t kind, void* fn, void* user) override
    {
        if (auto f = Fn<decltype(&Qarn_SetMessageCallback)>("Qarn_SetMessageCallback"))
            f(kind, fn, user);
    }
    void SynDeviceTime(int32_t h) override
    {
        if (auto f = Fn<decltype(&Qarn_SynDeviceTime)>("Qarn_SynDeviceTime"))
            f(h);
    }

private:
    // The type comes from the declared function and the address from the string, and nothing
    // checks that the two agree. A mismatched pair would compile and then call with the wrong
    // signature, so keep both names identical.
    template <class F>
    F Fn(const char* name) const
    {
        return reinterpret_cast<F>(m_library.Symbol(name));
    }

    int m_factory;
    CDynamicLibrary m_library;
};
