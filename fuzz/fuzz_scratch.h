// A private folder for a fuzzer's files, made once per process.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

inline const std::filesystem::path& ScratchFolder() {
  static const std::filesystem::path folder = [] {
    auto path =
        std::filesystem::temp_directory_path() / ("twq-fuzz-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(path);
    return path;
  }();
  return folder;
}

// Written anew and renamed into place, as Wine saves a hive, so that every
// input is a new file to the tool.
inline void WriteBytes(const std::filesystem::path& path, const uint8_t* data, size_t size) {
  std::filesystem::path fresh = path;
  fresh += ".new";
  std::ofstream(fresh, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  std::filesystem::rename(fresh, path);
}
