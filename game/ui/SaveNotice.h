#pragma once
// The game scene's notice of save files set aside as damaged: what was kept aside, where it now
// lies, and that the game went on without it; and what the backend client had to tell of the
// player's progress (gold the server refused, a new account for a lost device id, a server
// reached without encryption). Shown at the first scene start after, until the player closes it.
#include "engine/Object.h"
#include <string>
#include <vector>

#include "engine/Component.h"
#include "game/models/SaveSystem.h"

namespace engine {
class Text;
}

namespace game {

class SaveNotice : public engine::Component {
public:
    engine::Ref<engine::Text> Message;

    // The notice's words for these files.
    static std::string Describe(const std::vector<SaveSystem::SetAsideFile>& files);
    void Close();

protected:
    void Start() override;
};

} // namespace game
