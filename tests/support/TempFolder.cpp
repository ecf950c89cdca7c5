/*
 * Creates a uniquely named folder for a test and deletes it in the destructor, with static helpers
 * for files that work on any path.
 */
#include "TempFolder.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>

TempFolder::TempFolder(const std::string& purpose)
{
    namespace fs = std::filesystem;
    const auto stamp = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    // A name no other test, in this process or another, holds: taken by
    // creating it, the next one tried when it is there already.
    std::error_code ec;
    // If no candidate can be created, path_ stays empty and the destructor has nothing to remove.
    for (uint64_t n = 0; n < 1000 && path_.empty(); ++n) {
        const fs::path candidate =
            fs::temp_directory_path(ec) / ("kelvara-" + purpose + "-" + std::to_string(stamp + n));
        if (fs::create_directory(candidate, ec))
            path_ = candidate.string();
    }
}

TempFolder::~TempFolder()
{
    if (path_.empty())
        return;
    std::error_code ec;
    // Entries can only be deleted from a folder its owner may write to, and a test may have taken
    // that right away.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(path_, ec);
}

bool TempFolder::write(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    return static_cast<bool>(out);
}

std::string TempFolder::read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened reads as an empty string; exists() tells the two apart.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool TempFolder::exists(const std::string& path)
{
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}
