/*
 * Reads and writes unsigned 16-, 32- and 64-bit integers low byte first at a raw pointer, each
 * wider one built from two narrower halves.
 */
#pragma once
// Little-endian integers inside file images.

#include <cstdint>

namespace db {

inline uint16_t get16(const char* p) {
  // Casting through unsigned char keeps a negative char from sign-extending; bytes 0x34, 0x12 give
  // 0x1234.
  return static_cast<uint16_t>(static_cast<unsigned char>(p[0]) | static_cast<unsigned char>(p[1])
                                                                      << 8);
}
inline uint32_t get32(const char* p) {
  return get16(p) | static_cast<uint32_t>(get16(p + 2)) << 16;
}
inline uint64_t get64(const char* p) {
  return get32(p) | static_cast<uint64_t>(get32(p + 4)) << 32;
}
inline void put16(char* p, uint32_t v) {
  p[0] = static_cast<char>(v & 0xFF);
  p[1] = static_cast<char>(v >> 8 & 0xFF);
}
inline void put32(char* p, uint32_t v) {
  put16(p, v & 0xFFFF);
  put16(p + 2, v >> 16);
}

inline void put64(char* p, uint64_t v) {
  put32(p, static_cast<uint32_t>(v));
  put32(p + 4, static_cast<uint32_t>(v >> 32));
}

}  // namespace db
