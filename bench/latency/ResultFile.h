#pragma once
// The figures of one measured program as "key=value" lines, so that runs of
// two programs in the same session can be set side by side afterwards.

#include <map>
#include <string>

class ResultFile {
  public:
    void set(const std::string& key, const std::string& value) { values_[key] = value; }
    void set(const std::string& key, double value);
    std::string text(const std::string& key) const;
    // NaN when the key is missing or not a number.
    double number(const std::string& key) const;
    bool has(const std::string& key) const { return values_.count(key) != 0; }

    bool write(const std::string& path) const;
    bool read(const std::string& path);

  private:
    std::map<std::string, std::string> values_;
};
