#include "game/ui/SaveNotice.h"

#include "engine/GameObject.h"
#include "engine/SceneManager.h"
#include "engine/ui/Text.h"
#include "game/online/BackendHelper.h"

namespace game {

std::string SaveNotice::Describe(const std::vector<SaveSystem::SetAsideFile>& files) {
    std::string text;
    for (const SaveSystem::SetAsideFile& f : files) {
        // The break goes between entries only, so two files give two lines and no blank one.
        if (!text.empty()) text += "\n";
        // An empty MovedTo marks a file that could not be moved, so its original path is named
        // instead.
        if (f.MovedTo.empty())
            text += "The save file " + f.Path + " is damaged (" + f.Reason +
                    ") and could not be moved; the game goes on without it.";
        else
            text += "A damaged save file was kept aside (" + f.Reason + "): " + f.MovedTo +
                    ". The game goes on without it.";
    }
    return text;
}

void SaveNotice::Start() {
    // A scene about to be replaced leaves the news to the next one.
    if (engine::SceneManager::HasPendingLoad()) {
        gameObject()->SetActive(false);
        return;
    }
    const std::vector<SaveSystem::SetAsideFile> files = SaveSystem::TakeSetAsideFiles();
    std::string text = Describe(files);
    // What the backend client had to tell about the player's progress joins it.
    for (const std::string& notice : BackendHelper::TakeNotices()) text += (text.empty() ? "" : "\n") + notice;
    if (text.empty()) {
        gameObject()->SetActive(false);
        return;
    }
    if (Message) Message->text = text;
    gameObject()->SetActive(true);
}

void SaveNotice::Close() {
    gameObject()->SetActive(false);
}

} // namespace game
