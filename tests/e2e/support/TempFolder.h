#pragma once
// A fresh folder under the system's temporary folder, removed with
// everything in it when the test ends.
#include <string>

class TempFolder {
  public:
    explicit TempFolder(const char* purpose = "e2e");
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

std::string readFile(const std::string& path);
bool writeFile(const std::string& path, const std::string& content);
bool fileExists(const std::string& path);
