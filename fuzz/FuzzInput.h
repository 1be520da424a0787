// Puts a fuzzer's bytes into a file, since the engine reads recordings from paths.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zentrel::fuzz {

// A per-process scratch folder in /dev/shm (or /tmp), created once.
const std::string& ScratchFolder();

// Writes data to path; false when the file cannot be written.
bool WriteFile(const std::string& path, const std::uint8_t* data, std::size_t size);

// The whole file; empty when it cannot be read.
std::vector<std::uint8_t> ReadFile(const std::string& path);

}  // namespace zentrel::fuzz
