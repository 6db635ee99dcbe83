#pragma once
// The hero classes as the character screen shows them: texts, glow colour, title picture and
// price. Texts and colours are game/content/classes.json; prices are the server's catalogue
// (server/content/catalogue.json), both compiled in.
#include <string>
#include <string_view>
#include <vector>

#include "engine/Math.h"
#include "game/models/Enums.h"

namespace game {

struct Character {
    std::string ClassAbility;
    engine::Color Color = engine::Color::White();
    game::GearSet GearSet = game::GearSet::Valkyn;
    // Gold coins; 0 for the Valkyn, who is owned from the start.
    int Price = 0;
    std::string StartBonus;
    std::string TitleSprite;
};

std::string_view BuiltInClassesJson();
std::string_view BuiltInCatalogueJson();

class CharacterCatalog {
public:
    // Every class once, in the file's order; read on first use.
    static const std::vector<Character>& All();
    static const Character* Find(GearSet set);
    // Reads the classes with their prices; throws with the file and the entry at fault.
    static std::vector<Character> Read(std::string_view classesJson, std::string_view catalogueJson);
};

} // namespace game
