#pragma once
// The three save files and the records in use. Records are loaded once per process into the
// current slots; callers change them in memory and ask for a write when a change must last.
// Every write replaces its file atomically. A file that exists but cannot be read never stops
// the game: it is moved aside as "<name>.damaged-<UTC time>", the error is logged with its
// path, and the default record (or, for the run, no run) takes its place. A record that reads
// but holds values the game never writes passes SaveValidation: values are brought into range
// (and logged), and a run that cannot be played is set aside the same way. Every file set aside
// is listed for the game scene to tell the player.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "game/models/GeneralSave.h"
#include "game/models/PlayerSave.h"
#include "game/models/RunSideRecord.h"
#include "game/models/SaveFormat.h"
#include "game/models/SettingsSave.h"
#include "game/misc/Session.h"

namespace game {

class SaveSystem {
public:
    static constexpr const char* PlayerSaveName = PlayerSave::FILE_NAME;
    static constexpr const char* GeneralSaveName = GeneralSave::FILE_NAME;
    static constexpr const char* SettingsSaveName = SettingsSave::FILE_NAME;

    // The key of EncryptDecrypt. Values scrambled with one key read back only with the same key,
    // so the default never changes once players have stored values with it.
    static constexpr uint8_t DEFAULT_SCRAMBLE_KEY = 0xA7;
    static inline SessionValue<uint8_t> ScrambleKey{"SaveSystem::ScrambleKey", DEFAULT_SCRAMBLE_KEY};

    // Whether writes wait until the data is on the disk (off only for measurements).
    static inline SessionValue<bool> SyncWrites{"SaveSystem::SyncWrites", true};

    static inline SessionState<std::optional<PlayerSave>> CurrentPlayerSave{"SaveSystem::CurrentPlayerSave"};
    static inline SessionState<std::optional<GeneralSave>> CurrentGeneralSave{"SaveSystem::CurrentGeneralSave"};
    static inline SessionState<std::optional<SettingsSave>> CurrentSettingsSave{"SaveSystem::CurrentSettingsSave"};
    // The run's side record: written with every run save, read with it, gone with it.
    static inline SessionState<RunSideRecord> CurrentRunSide{"SaveSystem::CurrentRunSide"};
    static constexpr const char* RunSideName = RunSideRecord::FILE_NAME;

    // The backend client hooks in here to report completed quests, tutorials and streak changes
    // (arguments as SaveGeneral's). It decides itself whether it is online; its failures are logged.
    using GeneralReporter =
        std::function<void(const std::string&, const std::vector<int32_t>&, bool, int32_t)>;
    static inline SessionState<GeneralReporter> ReportGeneral{"SaveSystem::ReportGeneral"};

    // A save file that was moved aside, and why.
    struct SetAsideFile {
        std::string Path;
        // Where the file now is; empty when it could not be moved and stays where it was.
        std::string MovedTo;
        std::string Reason;
    };

    // Loads the three records once per process; later calls do nothing. Missing or unreadable
    // general and settings files are replaced by default records, which are written.
    static void InitSaves();

    // Writes the record to the file named for its type. Returns false, after logging the
    // reason with the path, when the file could not be written; the old file is then untouched.
    template <SaveRecordType T> static bool Save(const T& save);

    // The record in the file named for T, or none when there is no such file or it cannot be
    // read (then it is moved aside and the reason logged).
    template <SaveRecordType T> static std::optional<T> Load();

    // Moves the run file aside as damaged when it holds the record given (the run that could not
    // be played), and lists it for the player; a file holding another record is left alone.
    static void SetAsideRun(const PlayerSave& run, const std::string& reason);

    // Moves any other file or folder of the game's aside as damaged (path.damaged-<UTC>) and
    // lists it for the player; false when it could not be moved.
    static bool SetAside(const std::string& path, const std::string& reason) { return MoveAside(path, reason); }

    // The files set aside since the records were loaded, oldest first; the list is emptied.
    static std::vector<SetAsideFile> TakeSetAsideFiles();

    // Removes the file named for T if there is one, and clears T's current slot.
    template <SaveRecordType T> static void Delete();

    // The data folder followed by "/".
    static std::string SavePath();

    template <class T> static std::string GetPath() {
        if constexpr (std::is_same_v<T, PlayerSave>)
            return SavePath() + PlayerSaveName;
        else if constexpr (std::is_same_v<T, GeneralSave>)
            return SavePath() + GeneralSaveName;
        else
            return SavePath() + SettingsSaveName;
    }

    // A run the game scene has written; only such a run is resumed at start-up (a tutorial's
    // record is never started).
    static bool HasStartedRun() { return CurrentPlayerSave && CurrentPlayerSave->Started; }

    // Reports the change to the backend (through ReportGeneral) and writes the general record.
    static void SaveGeneral(const std::string& questOrTutorialOrStreak, const std::vector<int32_t>& levels,
                            bool reset, int32_t currentDailyId);

    // XORs every UTF-16 code unit with ScrambleKey: only the low eight bits change, and applying
    // it twice gives the input back. An obfuscation for remembered values, not a protection.
    static std::u16string EncryptDecrypt(std::u16string_view textToEncrypt);
    // The same over UTF-8 text (ill-formed sequences count as U+FFFD).
    static std::string EncryptDecrypt(std::string_view textToEncrypt);

    // Reads a record from any file; throws (naming the file) when it cannot be read or decoded.
    template <SaveRecordType T> static T ReadFile(const std::string& path);

    static bool Initialized() { return _initialized; }

private:
    // Moves an unreadable or unplayable file aside and lists it; false when even that failed.
    static bool MoveAside(const std::string& path, const std::string& reason);
    template <SaveRecordType T> static std::optional<T> LoadOrSetAside(bool& fileStillThere);
    static void RemoveStaleTemporaries();
    // The side record of the run save on disk, when it belongs to that file.
    static RunSideRecord LoadRunSide();
    // Writes the side record for the run save about to be written (its bytes), or removes a
    // side file that has nothing to say.
    static void SaveRunSide(std::string_view runSaveBytes);

    static inline SessionValue<bool> _initialized{"SaveSystem::_initialized", false};
    static inline SessionState<std::vector<SetAsideFile>> _setAside{"SaveSystem::_setAside"};
};

} // namespace game
