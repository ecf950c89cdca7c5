/*
 * Keeps named results as text and stores them as key=value lines. Numbers are rounded to three
 * decimals when set, so number() returns the rounded value.
 */
#include "ResultFile.h"

#include <cmath>
#include <cstdio>
#include <fstream>

void ResultFile::set(const std::string& key, double value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.3f", value);
    values_[key] = buffer;
}

std::string ResultFile::text(const std::string& key) const
{
    auto it = values_.find(key);
    return it == values_.end() ? std::string() : it->second;
}

double ResultFile::number(const std::string& key) const
{
    auto it = values_.find(key);
    if (it == values_.end() || it->second.empty())
        return std::nan("");
    char* end = nullptr;
    double v = std::strtod(it->second.c_str(), &end);
    // The whole text has to be a number: "yes" and "12ms" both give NaN.
    return end && *end == '\0' ? v : std::nan("");
}

bool ResultFile::write(const std::string& path) const
{
    std::ofstream out(path, std::ios::trunc);
    for (const auto& [k, v] : values_)
        out << k << '=' << v << '\n';
    return static_cast<bool>(out);
}

bool ResultFile::read(const std::string& path)
{
    std::ifstream in(path);
    if (!in)
        return false;
    std::string line;
    while (std::getline(in, line)) {
        // Splits at the first '=', so a value may contain one but a key may not. Values already
        // held stay unless the file has the same key.
        size_t eq = line.find('=');
        if (eq != std::string::npos)
            values_[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return true;
}
