/*
 * Holds the preferences as one JSON object in memory, filled from disk on first access and written
 * back only by Save. The accessors all reach it through Values(), which does the loading, so none
 * of them needs a prior call. Changes made since the last Save exist only in memory, and Reset
 * drops them.
 */
#include "engine/device/Preferences.h"

#include <nlohmann/json.hpp>

#include "engine/Log.h"
#include "engine/device/Device.h"
#include "engine/device/FileIO.h"

namespace engine {

namespace {
nlohmann::json g_values = nlohmann::json::object();
bool g_loaded = false;

std::filesystem::path File() { return Device::DataFolder() / "preferences.json"; }

// Scrambled values need not be valid UTF-8; those are kept as hex so no byte is lost.
nlohmann::json Encode(const std::string& value) {
    // dump() throws type_error on invalid UTF-8, so a trial dump serves as the validity test.
    // Stored raw, one such value would make the dump of the whole file in Save fail.
    try {
        (void)nlohmann::json(value).dump();
        return value;
    } catch (const nlohmann::json::type_error&) {
        static const char* digits = "0123456789abcdef";
        std::string hex;
        // Unsigned, so that bytes above 127 give digit indexes 0 to 15: byte 195 becomes "c3".
        for (unsigned char c : value) {
            hex += digits[c >> 4];
            hex += digits[c & 15];
        }
        return nlohmann::json{{"$hex", hex}};
    }
}

// Inverse of Encode. Other JSON types, an odd number of digits and anything but lowercase hex give
// nullopt, which GetString turns into its fallback.
std::optional<std::string> Decode(const nlohmann::json& v) {
    if (v.is_string()) return v.get<std::string>();
    if (!v.is_object() || !v.contains("$hex") || !v["$hex"].is_string()) return std::nullopt;
    const std::string& hex = v["$hex"].get_ref<const std::string&>();
    if (hex.size() % 2) return std::nullopt;
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    std::string out;
    for (size_t i = 0; i < hex.size(); i += 2) {
        int hi = nibble(hex[i]), lo = nibble(hex[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        // "c3" gives 12 * 16 + 3 = 195, the byte Encode started from.
        out += static_cast<char>(hi * 16 + lo);
    }
    return out;
}

nlohmann::json& Values() {
    if (g_loaded) return g_values;
    // Set before reading, so a missing or broken file is tried once and not again on each access.
    g_loaded = true;
    g_values = nlohmann::json::object();
    std::error_code ec;
    if (!std::filesystem::exists(File(), ec)) return g_values;
    try {
        // Parsed into a local first: when this throws, g_values is still the empty object set
        // above.
        auto parsed = nlohmann::json::parse(ReadFile(File(), 1u << 20));
        if (!parsed.is_object()) throw std::runtime_error("not an object");
        g_values = std::move(parsed);
    } catch (const std::exception& e) {
        Log::Error("The preferences file " + File().string() + " cannot be read and is ignored: " + e.what());
    }
    return g_values;
}
} // namespace

bool Preferences::HasKey(const std::string& key) { return Values().contains(key); }

std::string Preferences::GetString(const std::string& key, const std::string& fallback) {
    auto& v = Values();
    auto it = v.find(key);
    if (it == v.end()) return fallback;
    return Decode(*it).value_or(fallback);
}

// Nothing is converted: a stored string "5" or a float 5.0 yields the fallback.
int Preferences::GetInt(const std::string& key, int fallback) {
    auto& v = Values();
    auto it = v.find(key);
    return it != v.end() && it->is_number_integer() ? it->get<int>() : fallback;
}

void Preferences::SetString(const std::string& key, const std::string& value) { Values()[key] = Encode(value); }
void Preferences::SetInt(const std::string& key, int value) { Values()[key] = value; }
void Preferences::DeleteKey(const std::string& key) { Values().erase(key); }
void Preferences::DeleteAll() { Values() = nlohmann::json::object(); }

void Preferences::Save() {
    try {
        WriteFileAtomic(File(), Values().dump(2) + "\n");
    } catch (const std::exception& e) {
        Log::Error(std::string("Cannot save the preferences: ") + e.what());
    }
}

void Preferences::Reset() {
    g_loaded = false;
    g_values = nlohmann::json::object();
}

} // namespace engine
