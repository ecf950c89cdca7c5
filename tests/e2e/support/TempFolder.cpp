/*
 * Makes a uniquely named temporary folder that is deleted with its object, and offers small
 * helpers for whole files.
 */
#include "TempFolder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

TempFolder::TempFolder(const char* purpose)
{
    std::string pattern = (fs::temp_directory_path() / (std::string("kelvara-") + purpose + "-XXXXXX")).string();
    // mkdtemp replaces the X's in place. On failure path_ stays empty, and the destructor then
    // removes nothing.
    if (mkdtemp(pattern.data()))
        path_ = pattern;
}

TempFolder::~TempFolder()
{
    if (path_.empty())
        return;
    std::error_code ec;
    fs::remove_all(path_, ec);
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    // A file that cannot be opened gives an empty string, just like an empty file.
    s << in.rdbuf();
    return s.str();
}

bool writeFile(const std::string& path, const std::string& content)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    return static_cast<bool>(out);
}

bool fileExists(const std::string& path)
{
    std::error_code ec;
    return fs::exists(path, ec);
}
