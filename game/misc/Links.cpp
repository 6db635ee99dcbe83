/*
 * Builds the set of links from a JSON file, starting from the defaults and replacing each one only
 * when its key holds a usable value. Current names the file, Read parses it and Take checks one
 * key at a time, so one bad entry leaves the others in force.
 */
#include "game/misc/Links.h"

#include <exception>
#include <system_error>

#include <nlohmann/json.hpp>

#include "engine/Log.h"
#include "engine/device/Device.h"
#include "engine/device/FileIO.h"

namespace game {

namespace {

constexpr size_t MAX_BYTES = 64u << 10;

void Take(const nlohmann::json& doc, const char* key, std::string& link, const std::filesystem::path& file, bool mail) {
    const auto it = doc.find(key);
    if (it == doc.end()) return;
    // The mailto: prefix test must equal the mail flag: a web address under "contact" gives false
    // against true and is refused, as is a mail link under "policy".
    const bool usable = it->is_string() && engine::Device::IsOpenableLink(it->get<std::string>()) &&
                        (it->get<std::string>().rfind("mailto:", 0) == 0) == mail;
    if (!usable) {
        engine::Log::Error(file.string() + ": \"" + key + "\" is not " + (mail ? "a mailto link" : "an http or https link") +
                           "; the default is used.");
        return;
    }
    link = it->get<std::string>();
}

} // namespace

Links Links::Read(const std::filesystem::path& file) {
    Links links;
    std::error_code ec;
    // The error_code overload does not throw; a failed check counts as a missing file.
    if (!std::filesystem::exists(file, ec)) return links;
    try {
        const nlohmann::json doc = nlohmann::json::parse(engine::ReadFile(file, MAX_BYTES));
        if (!doc.is_object()) throw std::runtime_error("not a JSON object");
        Take(doc, "contact", links.Contact, file, true);
        Take(doc, "policy", links.Policy, file, false);
        Take(doc, "store", links.Store, file, false);
    } catch (const std::exception& e) {
        engine::Log::Error(file.string() + " cannot be read (" + e.what() + "); the default links are used.");
        return Links{};
    }
    return links;
}

Links Links::Current() { return Read(engine::Device::DataFolder() / FILE_NAME); }

} // namespace game
