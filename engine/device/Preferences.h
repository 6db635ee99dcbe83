#pragma once
// Small key/value preferences kept in the data folder ("preferences.json"), written on Save.
#include <optional>
#include <string>

namespace engine {

class Preferences {
public:
    static bool HasKey(const std::string& key);
    static std::string GetString(const std::string& key, const std::string& fallback = "");
    static int GetInt(const std::string& key, int fallback = 0);
    static void SetString(const std::string& key, const std::string& value);
    static void SetInt(const std::string& key, int value);
    static void DeleteKey(const std::string& key);
    static void DeleteAll();
    // Writes the preferences atomically. A failure is logged; the values stay in memory.
    static void Save();
    // Forgets what was loaded, so the next read loads the file of the current data folder.
    static void Reset();
};

} // namespace engine
