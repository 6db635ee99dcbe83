#pragma once
// Hero selection's screen in the main menu: the class shown, its texts and price, the gold, the
// buttons to browse, buy and choose, and the processing screen of a purchase.
namespace engine {
class Transform;
}

namespace game {

class CharacterSelect;

CharacterSelect* BuildCharacterSelect(engine::Transform* parent);

} // namespace game
