// libFuzzer entry for the play library's stream input (clang with -fsanitize=fuzzer).
#include "PlayApiFuzzBody.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    playapi_fuzz::FeedStreamPort(data, size);
    return 0;
}
