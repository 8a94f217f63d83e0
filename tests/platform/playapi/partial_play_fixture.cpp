// A play library that lacks most functions, for the binding's tests: what it has answers with
// recognisable values, everything else is missing.
#include <cstdint>

extern "C" {

__attribute__((visibility("default"))) bool PlayApi_InputData(int32_t port, const char*, int32_t length)
{
    return port == 7 && length == 3;
}

__attribute__((visibility("default"))) int32_t PlayApi_GetVolume(int32_t port)
{
    return 0x10000 + port;
}

__attribute__((visibility("default"))) float PlayApi_GetPlayPos(int32_t)
{
    return 0.25F;
}

// Declared as bool by the client, which reads only the low byte: this says false.
__attribute__((visibility("default"))) int32_t PlayApi_StopSound()
{
    return 0x100;
}

}  // extern "C"
