// libx265 leaves a few small buffers of every encoder it opened allocated after the encoder is
// closed; that is its business, not ours, so the leak checker of sanitizer builds is told to
// overlook allocations made inside it. Ignored by builds without the leak checker.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libx265.so\n";
}
