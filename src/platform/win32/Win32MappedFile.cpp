// plat::MappedFile on a read-only file mapping object and a view of it.
#include "platform/MappedFile.h"

#include <windows.h>

bool plat::MappedFile::open(const std::string& path)
{
    close();
    HANDLE file = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    LARGE_INTEGER length{};
    if (!::GetFileSizeEx(file, &length) || length.QuadPart <= 0 ||
        static_cast<unsigned long long>(length.QuadPart) > SIZE_MAX) {
        ::CloseHandle(file);
        return false;
    }
    HANDLE mapping = ::CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    // The mapping object keeps the file open for as long as it lives.
    ::CloseHandle(file);
    if (!mapping)
        return false;
    void* view = ::MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
    if (!view) {
        ::CloseHandle(mapping);
        return false;
    }
    data_ = static_cast<const uint8_t*>(view);
    size_ = static_cast<size_t>(length.QuadPart);
    handle_ = mapping;
    return true;
}

void plat::MappedFile::close()
{
    if (data_)
        ::UnmapViewOfFile(data_);
    if (handle_)
        ::CloseHandle(static_cast<HANDLE>(handle_));
    data_ = nullptr;
    size_ = 0;
    handle_ = nullptr;
}
