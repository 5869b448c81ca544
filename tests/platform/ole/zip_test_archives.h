#pragma once
// Archives for the zip tests, written with libzip.

#include <zip.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace test {

using Members = std::vector<std::pair<std::string, std::string>>;  // name, content

// Writes an archive of the members; stored (not deflated) when store is set, so that the test
// can find a member's bytes in the file.
inline void writeArchive(const std::filesystem::path& file, const Members& members,
                         bool store = false) {
  int error = 0;
  zip_t* zip = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!zip) throw std::runtime_error("zip_open");
  for (const auto& [name, content] : members) {
    zip_source_t* source = zip_source_buffer(zip, content.data(), content.size(), 0);
    zip_int64_t index = zip_file_add(zip, name.c_str(), source, ZIP_FL_ENC_RAW);
    if (index < 0) throw std::runtime_error("zip_file_add");
    zip_set_file_compression(zip, static_cast<zip_uint64_t>(index),
                             store ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
  }
  if (zip_close(zip) != 0) throw std::runtime_error("zip_close");
}

// A member as a hostile archive may declare it: its real content and the uncompressed size
// its headers claim.
struct DeclaredMember {
  std::string name;
  std::string content;
  uint64_t declaredSize;
};

namespace detail {

inline uint32_t crc32(const std::string& data) {
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char byte : data) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

template <class T>
void put(std::string& out, T value) {
  for (std::size_t i = 0; i < sizeof(T); ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// The content as a deflate stream of stored blocks.
inline std::string deflateStored(const std::string& content) {
  std::string out;
  std::size_t pos = 0;
  do {
    const auto length = static_cast<uint16_t>(std::min<std::size_t>(content.size() - pos, 65535));
    out += static_cast<char>(pos + length == content.size() ? 1 : 0);  // last block?
    put<uint16_t>(out, length);
    put<uint16_t>(out, static_cast<uint16_t>(~length));
    out.append(content, pos, length);
    pos += length;
  } while (pos < content.size());
  return out;
}

}  // namespace detail

// Writes an archive whose members claim the declared sizes (zip64 sizes, deflated), as no
// well-behaved writer would: for bombs and for sizes beyond any free space.
inline void writeDeclaredArchive(const std::filesystem::path& file,
                                 const std::vector<DeclaredMember>& members) {
  using detail::put;
  std::string body, directory;
  for (const auto& member : members) {
    const std::string data = detail::deflateStored(member.content);
    const uint32_t crc = detail::crc32(member.content);
    std::string extra;
    put<uint16_t>(extra, 1);  // zip64 sizes
    put<uint16_t>(extra, 16);
    put<uint64_t>(extra, member.declaredSize);
    put<uint64_t>(extra, data.size());
    const auto offset = static_cast<uint32_t>(body.size());
    auto header = [&](std::string& out, bool central) {
      put<uint32_t>(out, central ? 0x02014b50 : 0x04034b50);
      if (central) put<uint16_t>(out, 45);
      for (uint16_t v : {45, 0, 8, 0, 0x21})
        put<uint16_t>(out, v);  // version, flags, deflate, time, date
      put<uint32_t>(out, crc);
      put<uint32_t>(out, 0xFFFFFFFF);
      put<uint32_t>(out, 0xFFFFFFFF);
      put<uint16_t>(out, static_cast<uint16_t>(member.name.size()));
      put<uint16_t>(out, static_cast<uint16_t>(extra.size()));
      if (central) {
        for (uint16_t v : {0, 0, 0}) put<uint16_t>(out, v);  // comment, disk, attributes
        put<uint32_t>(out, 0);
        put<uint32_t>(out, offset);
      }
      out += member.name + extra;
    };
    header(body, false);
    body += data;
    header(directory, true);
  }
  std::string end;
  put<uint32_t>(end, 0x06054b50);
  for (uint16_t v : {0, 0}) put<uint16_t>(end, v);
  for (int i = 0; i < 2; ++i) put<uint16_t>(end, static_cast<uint16_t>(members.size()));
  put<uint32_t>(end, static_cast<uint32_t>(directory.size()));
  put<uint32_t>(end, static_cast<uint32_t>(body.size()));
  put<uint16_t>(end, 0);
  std::ofstream(file, std::ios::binary) << body << directory << end;
}

// The members of an archive with their contents, in archive order.
inline Members readArchive(const std::filesystem::path& file) {
  int error = 0;
  zip_t* zip = zip_open(file.c_str(), ZIP_RDONLY, &error);
  if (!zip) throw std::runtime_error("zip_open");
  Members members;
  for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) {
    zip_stat_t st;
    zip_stat_index(zip, static_cast<zip_uint64_t>(i), 0, &st);
    std::string content(st.size, '\0');
    zip_file_t* f = zip_fopen_index(zip, static_cast<zip_uint64_t>(i), 0);
    zip_fread(f, content.data(), content.size());
    zip_fclose(f);
    members.emplace_back(st.name, content);
  }
  zip_discard(zip);
  return members;
}

}  // namespace test
