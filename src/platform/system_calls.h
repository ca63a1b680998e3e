// The few system calls through which files, the console and the profile reach
// the operating system: each retried when a signal interrupts it, and every
// write carried through to its last byte.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::system_calls {

// open(2) with O_CLOEXEC added; -1 with errno set when the system refuses.
int Open(const char* path, int flags, unsigned mode = 0);

// The same for a name in the directory open at `directory` (openat(2)).
int OpenAt(int directory, const char* name, int flags, unsigned mode = 0);

// Up to n bytes; 0 at the end; -1 with errno set.
std::ptrdiff_t Read(int fd, char* buffer, std::size_t n);

// Up to n bytes from the given offset, leaving the file position where it is.
std::ptrdiff_t ReadAt(int fd, char* buffer, std::size_t n, std::uint64_t offset);

// All n bytes, or false with errno set. A descriptor in non-blocking mode is
// waited for until it takes more, so no byte is ever dropped.
bool WriteAll(int fd, const char* data, std::size_t n);

// close(2); false when the system reports that the close failed.
bool Close(int fd);

// Gives a file of one's own the permission bits `mode` unless `current` (its
// st_mode) has them already. A file system that holds no Unix modes (FAT, a
// Windows share) refuses any other mode than the one it gives every file; that
// refusal leaves the file as it is and counts as done. False on any other failure.
bool GiveMode(int fd, unsigned current, unsigned mode);

}  // namespace platform::system_calls
