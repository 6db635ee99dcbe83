#pragma once
// What the three save records share: the name of the file each is kept in.
#include <optional>
#include <string>

namespace game {

class SaveBase {
public:
    // Stored under the base class's name in front of the member's own.
    static constexpr const char* SAVE_NAME_MEMBER = "SaveBase+<SaveName>k__BackingField";

    // As stored with the record; a record read back from a file carries what the file said.
    std::optional<std::string> SaveName;

    bool operator==(const SaveBase&) const = default;

protected:
    SaveBase() = default;
    explicit SaveBase(std::string saveName) : SaveName(std::move(saveName)) {}
};

} // namespace game
