// A play library that opens and closes whatever it is asked to on any port, a stream's close over
// a file and a file's close over a stream included, and counts the closes: what a client decides
// for itself about its ports shows here, as no refusal of the library hides it.
#include <atomic>
#include <cstdint>
#include <cstring>

namespace {
std::atomic<int32_t> g_streamCloses{0};
std::atomic<int32_t> g_fileCloses{0};
}  // namespace

extern "C" {

__attribute__((visibility("default"))) bool PlayApi_OpenStreamEx(int32_t, int32_t, int32_t, void*, int32_t, void*)
{
    return true;
}

__attribute__((visibility("default"))) bool PlayApi_CloseStream(int32_t)
{
    ++g_streamCloses;
    return true;
}

__attribute__((visibility("default"))) bool PlayApi_OpenFileEx(int32_t, const char*, void*, void*, void*)
{
    return true;
}

__attribute__((visibility("default"))) bool PlayApi_CloseFile(int32_t)
{
    ++g_fileCloses;
    return true;
}

// How many closes of "stream" or "file" were asked for since the library was loaded.
__attribute__((visibility("default"))) int32_t FixturePlay_Closes(const char* kind)
{
    return std::strcmp(kind, "stream") == 0 ? g_streamCloses.load() : g_fileCloses.load();
}

}  // extern "C"
