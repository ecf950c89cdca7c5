#pragma once
// A fresh folder under the system's temporary folder, removed with its
// contents (read-only ones too) when the test ends; helpers to write, read
// and look for whole files. One for the unit tests, the end-to-end tests and
// the backend tests alike.
#include <string>

class TempFolder {
  public:
    explicit TempFolder(const std::string& purpose = "test");
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return path_; }
    // Joined with '/' as the headless backend joins paths, so that the two
    // compare equal in a Windows build of the tests too.
    std::string file(const std::string& name) const { return path_ + "/" + name; }

    static bool write(const std::string& path, const std::string& bytes);
    static std::string read(const std::string& path);
    static bool exists(const std::string& path);

  private:
    std::string path_;
};
