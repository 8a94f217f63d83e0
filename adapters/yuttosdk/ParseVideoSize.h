// Reads the picture size from the first parameter set found in a byte stream: an H.264
// sequence parameter set (00 00 01, NAL type 7) or an MPEG-4 Part 2 video object layer behind a
// visual object sequence start (00 00 01 B0). Every read is bounded by `length`.
#pragma once

#include <cstdint>

// > 0 when a size was read; -1 when no parameter set was found or none could be read.
// clock receives the MPEG-4 time-increment resolution, 0 for H.264.
int ParseVideoSize(int length, const uint8_t* buffer, int* width, int* height, int* clock);
