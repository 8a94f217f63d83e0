// Reference-counted base of objects that several owners may share (RTP packets).
#pragma once

#include <mutex>

class AddRefAble {
public:
    AddRefAble() = default;
    AddRefAble(const AddRefAble&) = delete;
    AddRefAble& operator=(const AddRefAble&) = delete;
    virtual ~AddRefAble() = default;

    // Count + 1; returns the new count.
    int AddRef();
    // Count - 1. At 0 or below the object deletes itself and 0 is returned, so an object that
    // is released this way must have been created with new and nothing else may own it.
    int Release();

protected:
    int m_refCount = 1;

private:
    std::mutex m_lock;
};
