#pragma once
// A file mapped read-only into memory: its pages are read from disk only when
// touched, so a large SoundFont costs only the instruments played. One
// implementation per system (posix/, win32/).
#include <cstddef>
#include <cstdint>
#include <string>

namespace plat {

class MappedFile {
  public:
    MappedFile() = default;
    ~MappedFile() { close(); }
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    // False (and nothing mapped) when the file cannot be opened or mapped, or
    // is empty. A mapping already open is closed first.
    bool open(const std::string& path);
    void close();
    const uint8_t* data() const { return data_; }
    size_t size() const { return size_; }

  private:
    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
    void* handle_ = nullptr; // the system's mapping object, where it has one
};

} // namespace plat
