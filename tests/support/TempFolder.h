#pragma once
// A fresh folder under the system's temporary folder, removed with its
// contents (read-only ones too) when the test ends; helpers to write, read
// and look for whole files. One for the unit tests, the end-to-end tests and
// the backend tests alike.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

class TempFolder {
  public:
    explicit TempFolder(const std::string& purpose = "test")
    {
        namespace fs = std::filesystem;
        const auto stamp = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
        // A name no other test, in this process or another, holds: taken by
        // creating it, the next one tried when it is there already.
        std::error_code ec;
        for (uint64_t n = 0; n < 1000 && path_.empty(); ++n) {
            const fs::path candidate =
                fs::temp_directory_path(ec) / ("kelvara-" + purpose + "-" + std::to_string(stamp + n));
            if (fs::create_directory(candidate, ec))
                path_ = candidate.string();
        }
    }
    ~TempFolder()
    {
        if (path_.empty())
            return;
        std::error_code ec;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return path_; }
    // Joined with '/' as the headless backend joins paths, so that the two
    // compare equal in a Windows build of the tests too.
    std::string file(const std::string& name) const { return path_ + "/" + name; }

    static bool write(const std::string& path, const std::string& bytes)
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << bytes;
        return static_cast<bool>(out);
    }
    static std::string read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static bool exists(const std::string& path)
    {
        std::error_code ec;
        return std::filesystem::exists(path, ec);
    }

  private:
    std::string path_;
};
