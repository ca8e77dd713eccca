// Buffers handed to the host framework's operations: zeroed, sized as the host asks, and read back
// up to the first NUL (never past the buffer's end, whatever the host wrote).
#pragma once

#include <cstring>
#include <new>
#include <string>
#include <vector>

// Makes `buffer` `size` zeroed bytes; false when the size is not positive or the memory cannot be
// had.
inline bool ZeroedHostBuffer(std::vector<char>& buffer, long size) {
    if (size <= 0) {
        return false;
    }
    try {
        buffer.assign(static_cast<size_t>(size), '\0');
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

inline std::string HostBufferText(const std::vector<char>& buffer) {
    return std::string(buffer.data(), strnlen(buffer.data(), buffer.size()));
}
