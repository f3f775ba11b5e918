// Writing with libavformat into a file through our own descriptor: the file
// was created (exclusively, or without a name) by the toolbox, and FFmpeg
// never opens a path itself. The callbacks take a pointer to the
// descriptor as their opaque value.
#pragma once

#include <cstdint>

#include "toolbox/types.h"

// avio_alloc_context's write callback: all of `size` bytes, or a negative
// AVERROR code (EIO where write() wrote nothing without an error).
int WriteToFdInternal(void *opaque, uint8_t *buf, int size);

// avio_alloc_context's seek callback, AVSEEK_SIZE included.
int64_t SeekFdInternal(void *opaque, int64_t offset, int whence);

// The toolbox's error of a failed write: dskFulErr for a full disk or
// quota, memFullErr for memory, else ioErr; FFmpeg's reason noted.
OSErr WriteFailureInternal(int ret);
