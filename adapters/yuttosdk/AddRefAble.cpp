#include "adapters/yuttosdk/AddRefAble.h"

int AddRefAble::AddRef()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return ++m_refCount;
}

int AddRefAble::Release()
{
    int count = 0;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        count = --m_refCount;
    }
    if (count <= 0) {
        delete this;  // the documented contract of this base: the last release owns the object
        return 0;
    }
    return count;
}
