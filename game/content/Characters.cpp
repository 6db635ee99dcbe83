/*
 * Builds the table of hero classes by joining two JSON texts on the class name: one gives the
 * texts and colour, the other the price. The prices go into a map first, and each class takes its
 * own out of it, so whatever is left at the end is an item without a class. A mismatch in either
 * direction throws, and no partial list is returned. All() does this once over the compiled-in
 * texts, and Find() searches the result.
 */
#include "game/content/Characters.h"

#include <algorithm>
#include <array>
#include <climits>
#include <map>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "game/models/JsonKeys.h"

namespace game {

namespace {

using Json = nlohmann::json;

// The complete set of keys a class entry may have: Read rejects an entry with any other, so a new
// member must be added here too.
const std::array<const char*, 5> MEMBERS{"GearSet", "StartBonus", "ClassAbility", "Color", "TitleSprite"};

// Puts the file's name in front of the parser's own message.
Json Parse(std::string_view text, const char* file) {
    try {
        return ParseJsonUniqueKeys<Json>(text);
    } catch (const std::exception& e) {
        throw std::runtime_error(std::string(file) + ": not JSON: " + e.what());
    }
}

// Gives -1 for a character that is no hex digit, so test the result before calculating with it.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "#RRGGBB".
bool ReadColour(const std::string& text, engine::Color& out) {
    // The length is checked first, which keeps the indexes 1 to 6 below in range. The output is
    // written only when all six digits are good.
    if (text.size() != 7 || text[0] != '#') return false;
    int parts[3];
    for (int i = 0; i < 3; ++i) {
        const int hi = HexDigit(text[1 + 2 * i]), lo = HexDigit(text[2 + 2 * i]);
        if (hi < 0 || lo < 0) return false;
        // For example "1A" gives 1 * 16 + 10 = 26.
        parts[i] = hi * 16 + lo;
    }
    out = engine::Color::Rgb8(static_cast<uint8_t>(parts[0]), static_cast<uint8_t>(parts[1]), static_cast<uint8_t>(parts[2]));
    return true;
}

std::map<std::string, int> ReadPrices(std::string_view catalogueJson) {
    constexpr const char* FILE = "server/content/catalogue.json";
    const Json doc = Parse(catalogueJson, FILE);
    // A document that is no object gives the same end() as a missing list, so one test rejects
    // both.
    const auto items = doc.is_object() ? doc.find("items") : doc.end();
    if (items == doc.end() || !items->is_array()) throw std::runtime_error(std::string(FILE) + ": no list of items");
    std::map<std::string, int> prices;
    for (const Json& item : *items) {
        if (!item.is_object() || !item.contains("itemId") || !item["itemId"].is_string() || !item.contains("price") ||
            !item["price"].is_number_integer())
            throw std::runtime_error(std::string(FILE) + ": an item without a text itemId and a whole price");
        const std::string id = item["itemId"].get<std::string>();
        // Read as 64 bits so that the range check sees a price above INT_MAX before the cast to
        // int.
        const int64_t price = item["price"].get<int64_t>();
        if (price <= 0 || price > INT_MAX) throw std::runtime_error(std::string(FILE) + ": " + id + ": the price must be above 0");
        if (!prices.emplace(id, static_cast<int>(price)).second)
            throw std::runtime_error(std::string(FILE) + ": " + id + " is listed twice");
    }
    return prices;
}

} // namespace

std::vector<Character> CharacterCatalog::Read(std::string_view classesJson, std::string_view catalogueJson) {
    constexpr const char* FILE = "game/content/classes.json";
    std::map<std::string, int> prices = ReadPrices(catalogueJson);
    const Json doc = Parse(classesJson, FILE);
    if (!doc.is_array()) throw std::runtime_error(std::string(FILE) + ": not a list of classes");
    std::vector<Character> out;
    for (size_t i = 0; i < doc.size(); ++i) {
        const Json& entry = doc[i];
        std::string where = std::string(FILE) + ": class #" + std::to_string(i + 1);
        if (!entry.is_object()) throw std::runtime_error(where + " is not an object");
        // Later errors name the class instead of its position, which counts from 1.
        if (entry.contains("GearSet") && entry["GearSet"].is_string()) where = std::string(FILE) + ": " + entry["GearSet"].get<std::string>();
        for (const auto& [key, value] : entry.items())
            if (std::find(MEMBERS.begin(), MEMBERS.end(), key) == MEMBERS.end())
                throw std::runtime_error(where + ": unknown member \"" + key + "\"");
        // Fetches a required text; a missing, non-text or empty member throws.
        auto text = [&](const char* key) {
            if (!entry.contains(key)) throw std::runtime_error(where + ": " + key + " is missing");
            if (!entry.at(key).is_string() || entry.at(key).get<std::string>().empty())
                throw std::runtime_error(where + ": " + key + " must be a text");
            return entry.at(key).get<std::string>();
        };
        Character c;
        const std::string name = text("GearSet");
        const std::optional<game::GearSet> set = GearSetFromName(name);
        if (!set) throw std::runtime_error(where + ": GearSet names no class");
        c.GearSet = *set;
        // Must come before the price lookup: the first listing has already used up the price, so a
        // repeat would be reported as having none.
        if (std::any_of(out.begin(), out.end(), [&](const Character& o) { return o.GearSet == c.GearSet; }))
            throw std::runtime_error(where + ": the class is listed twice");
        c.StartBonus = text("StartBonus");
        c.ClassAbility = text("ClassAbility");
        c.TitleSprite = text("TitleSprite");
        if (!ReadColour(text("Color"), c.Color)) throw std::runtime_error(where + ": Color must be #RRGGBB");
        const auto price = prices.find(name);
        // The Valkyn keeps the default price of 0.
        if (c.GearSet == game::GearSet::Valkyn) {
            if (price != prices.end()) throw std::runtime_error(where + ": the Valkyn is owned from the start and has no price");
        } else {
            if (price == prices.end()) throw std::runtime_error(where + ": the server's catalogue has no price for it");
            c.Price = price->second;
            prices.erase(price);
        }
        out.push_back(std::move(c));
    }
    if (!prices.empty()) throw std::runtime_error(std::string(FILE) + ": the catalogue sells " + prices.begin()->first + ", which is no class here");
    // Walks the enum's values from 0 to DragonMaster, so a class with a higher value would not be
    // looked for here.
    for (int v = 0; v <= static_cast<int>(game::GearSet::DragonMaster); ++v)
        if (std::none_of(out.begin(), out.end(), [v](const Character& c) { return static_cast<int>(c.GearSet) == v; }))
            throw std::runtime_error(std::string(FILE) + ": " + std::string(GearSetName(static_cast<game::GearSet>(v))) + " is missing");
    return out;
}

const std::vector<Character>& CharacterCatalog::All() {
    // If Read throws, the static stays uninitialised and the next call tries again.
    static const std::vector<Character> all = Read(BuiltInClassesJson(), BuiltInCatalogueJson());
    return all;
}

// The pointer refers into the list All() keeps, so it stays valid and the caller must not delete
// it; null means no such class.
const Character* CharacterCatalog::Find(GearSet set) {
    for (const Character& c : All())
        if (c.GearSet == set) return &c;
    return nullptr;
}

} // namespace game
