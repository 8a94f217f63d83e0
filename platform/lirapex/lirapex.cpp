// The exported functions of the Lirapex stand-in.
#include "platform/lirapex/lirapex.h"

#include <new>

#include "platform/lirapex/CLirapexReader.h"

using lirapex::CLirapexReader;

extern "C" {

LIRAPEX_HANDLE Lirapex_Create(int32_t, int32_t)
{
    return new (std::nothrow) CLirapexReader();  // owned by the caller until Lirapex_Destroy
}

int32_t Lirapex_InputData(LIRAPEX_HANDLE reader, const uint8_t* buffer, int32_t size)
{
    // Sizes are checked while still signed; cast to size_t, -1 would become a huge length.
    if (reader == nullptr || buffer == nullptr || size <= 0) {
        return -1;
    }
    return static_cast<CLirapexReader*>(reader)->Input(buffer, static_cast<size_t>(size)) ? 0 : -1;
}

const READER_FRAME_INFO* Lirapex_GetNextFrame(LIRAPEX_HANDLE reader)
{
    return reader == nullptr ? nullptr : static_cast<CLirapexReader*>(reader)->NextFrame();
}

int32_t Lirapex_Destroy(LIRAPEX_HANDLE reader)
{
    // The cast lets delete run the reader's destructor, which a void pointer could not; a null
    // handle is a no-op and also returns 0.
    delete static_cast<CLirapexReader*>(reader);
    return 0;
}

}  // extern "C"
