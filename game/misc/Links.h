#pragma once
// The addresses the menus open: the contact mail, the privacy policy and the game's store page.
// They are settings, read from "links.json" in the data folder when it is there:
//     {"contact": "mailto:...", "policy": "https://...", "store": "https://..."}
// A missing file or key keeps the default; a file that cannot be read, a contact that is not a
// mailto link or a page that is not http or https is logged and the default used instead.
#include <filesystem>
#include <string>

namespace game {

struct Links {
    static constexpr const char* FILE_NAME = "links.json";
    // Placeholders on the reserved .example domain, which reaches nobody: a publisher sets the
    // real addresses in links.json.
    static constexpr const char* DEFAULT_CONTACT = "mailto:support@valkyn.example";
    static constexpr const char* DEFAULT_POLICY = "https://valkyn.example/privacy";
    static constexpr const char* DEFAULT_STORE = "https://valkyn.example/";

    std::string Contact = DEFAULT_CONTACT;
    std::string Policy = DEFAULT_POLICY;
    std::string Store = DEFAULT_STORE;

    // The links of the file (defaults where it says nothing usable).
    static Links Read(const std::filesystem::path& file);
    // The links of the data folder's file.
    static Links Current();
};

} // namespace game
