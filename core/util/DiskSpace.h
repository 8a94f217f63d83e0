#pragma once

#include <QString>

// Space of the file system that holds `path` (the path itself, or its nearest existing
// parent). Unit 0: total size in GiB; unit 1: free space in MiB (all free blocks, not the
// caller's quota); any other unit: 0. *out is set to 0 first; false when the file system
// cannot be asked.
bool GetDiskSpace(unsigned* out, const char* path, int unit);
// 0 when the file system of `path` has more free MiB than `minimumMb`, -2 when it has as many
// or fewer, -1 when the free space cannot be read. The comparison is unsigned: a negative
// minimum always gives -2.
int CheckDiskSpace(const QString& path, int minimumMb);
