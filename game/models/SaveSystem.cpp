/*
 * Loads the save records at start-up, writes them on request, and renames files that cannot be
 * used instead of losing them. InitSaves fills the shared current slots through LoadOrSetAside,
 * which decodes a file, has it checked and hands a bad one to MoveAside. Save encodes the record
 * it is given, but takes the run's side record from CurrentRunSide, so that slot must be up to
 * date before a run is saved. EncryptDecrypt stands apart from the files and only scrambles text.
 */
#include "game/models/SaveSystem.h"

#include <fcntl.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "engine/Log.h"
#include "engine/device/Device.h"
#include "engine/device/FileIO.h"
#include "game/models/SaveValidation.h"
#include "game/models/nrbf/Utf8.h"

namespace game {

namespace fs = std::filesystem;
using engine::Log;

namespace {

// The stamp counts whole seconds, so two files set aside within one second get the same one;
// MoveAside then adds a number.
std::string UtcStamp() {
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%dT%H%M%SZ", &utc);
    return buf;
}

// On POSIX a rename or removal is sure to survive a power cut only once the folder itself is
// synced. This is best effort: a folder that cannot be opened is skipped.
void SyncFolder(const fs::path& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace

std::string SaveSystem::SavePath() {
    return engine::Device::DataFolder().string() + "/";
}

template <SaveRecordType T> T SaveSystem::ReadFile(const std::string& path) {
    std::string bytes = engine::ReadFile(path, SaveFormat::MAX_FILE_BYTES);
    try {
        return SaveFormat::Decode<T>(bytes);
    } catch (const nrbf::FormatError& e) {
        // Only a decoding fault gets the path put in front here; exceptions from engine::ReadFile
        // pass through as they are.
        throw std::runtime_error(path + ": " + e.what());
    }
}

// An exception from encoding or from either write ends in the log and a false result. If writing
// the side record throws, the run save is not written either.
template <SaveRecordType T> bool SaveSystem::Save(const T& save) {
    std::string path = GetPath<T>();
    try {
        const std::string bytes = SaveFormat::Encode(save);
        // The side record first: should the run save's write be cut short, the side file names
        // bytes that are not on disk and the next start ignores it.
        if constexpr (std::is_same_v<T, PlayerSave>) SaveRunSide(bytes);
        engine::WriteFileAtomic(path, bytes, SyncWrites);
        return true;
    } catch (const std::exception& e) {
        Log::Error("Could not write the save file " + path + ". Error: " + e.what());
        return false;
    }
}

bool SaveSystem::MoveAside(const std::string& path, const std::string& reason) {
    // Listed before the move is tried, so a file that cannot be moved is still reported, with
    // MovedTo left empty.
    _setAside.push_back({path, "", reason});
    std::string base = path + ".damaged-" + UtcStamp();
    std::string target = base;
    std::error_code ec;
    // The names tried are the base, then base-2, base-3 and so on up to base-999.
    for (int n = 2; fs::exists(target, ec) && n < 1000; ++n)
        target = base + "-" + std::to_string(n);
    // The loop can also end because the numbers ran out. A POSIX rename silently replaces an
    // existing file, so a target still taken must stop here or an earlier damaged file would be
    // lost.
    if (fs::exists(target, ec)) {
        Log::Error("Could not move the damaged save file " + path + " aside: " + target + " exists already");
        return false;
    }
    fs::rename(path, target, ec);
    if (ec) {
        Log::Error("Could not move the damaged save file " + path + " aside. Error: " + ec.message());
        return false;
    }
    if (SyncWrites) SyncFolder(fs::path(path).parent_path());
    Log::Warning("Moved the damaged save file " + path + " aside to " + target);
    // Nothing is added to the list after the push at the top, so the last entry is still this
    // file's.
    _setAside.back().MovedTo = target;
    return true;
}

// An empty result means either that there was no file or that it was unusable. fileStillThere
// tells them apart where it matters: it is true only when a damaged file remains at its path,
// which InitSaves must not overwrite with a default.
template <SaveRecordType T> std::optional<T> SaveSystem::LoadOrSetAside(bool& fileStillThere) {
    fileStillThere = false;
    std::string path = GetPath<T>();
    std::error_code ec;
    // The link itself is looked at, not its target, so a dangling link counts as a file that
    // cannot be read and is moved aside, not taken for a missing one.
    fs::file_status status = fs::symlink_status(path, ec);
    if (!fs::exists(status)) return std::nullopt;
    T record;
    try {
        record = ReadFile<T>(path);
    } catch (const std::exception& e) {
        Log::Error("Could not read the save file " + path + ". Error: " + e.what());
        fileStillThere = !MoveAside(path, "it could not be read");
        return std::nullopt;
    }
    // Check changes the record in place, so the one returned may differ from the file, which is
    // not rewritten here.
    const SaveValidation::Result check = SaveValidation::Check(record);
    if (!check.Playable()) {
        Log::Error("Could not use the save file " + path + ": " + check.Unplayable);
        fileStillThere = !MoveAside(path, check.Unplayable);
        return std::nullopt;
    }
    for (const std::string& change : check.Adjusted)
        Log::Warning("Brought a value of the save file " + path + " into range: " + change);
    return record;
}

RunSideRecord SaveSystem::LoadRunSide() {
    const std::string side = SavePath() + RunSideName;
    std::error_code ec;
    if (!fs::is_regular_file(fs::symlink_status(side, ec))) return {};
    try {
        const std::string text = engine::ReadFile(side, 4096);
        // The digest covers the file's raw bytes, so they are read again; encoding the loaded
        // record could give other bytes once the check has adjusted a value.
        const std::string run = engine::ReadFile(GetPath<PlayerSave>(), SaveFormat::MAX_FILE_BYTES);
        return RunSideRecord::Decode(text, run);
    } catch (const std::exception& e) {
        Log::Warning("Could not read the run's side record " + side + ". Error: " + e.what());
        return {};
    }
}

void SaveSystem::SaveRunSide(std::string_view runSaveBytes) {
    const std::string side = SavePath() + RunSideName;
    // A default record needs no file, since LoadRunSide returns the same default when there is
    // none.
    if (CurrentRunSide == RunSideRecord{}) {
        std::error_code ec;
        fs::remove(side, ec);
        return;
    }
    engine::WriteFileAtomic(side, CurrentRunSide.Encode(runSaveBytes), SyncWrites);
}

void SaveSystem::SetAsideRun(const PlayerSave& run, const std::string& reason) {
    std::string path = GetPath<PlayerSave>();
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(path, ec))) return;
    try {
        // The check may have brought values into range in memory; compare what it makes of the file.
        PlayerSave onDisk = ReadFile<PlayerSave>(path);
        PlayerSave inMemory = run;
        // Both are local copies, so the caller's run and the file stay as they are. The verdicts
        // are dropped because only the adjusted values count for the comparison.
        SaveValidation::Check(onDisk);
        SaveValidation::Check(inMemory);
        if (!(onDisk == inMemory)) {
            Log::Warning("The run that could not be played is not the one in " + path + "; the file stays");
            return;
        }
    } catch (const std::exception&) {
        // An unreadable file is damaged whatever it held.
    }
    MoveAside(path, reason);
}

std::vector<SaveSystem::SetAsideFile> SaveSystem::TakeSetAsideFiles() {
    std::vector<SetAsideFile> taken;
    taken.swap(_setAside);
    return taken;
}

// Leaves the current slot alone and does not read the side record; the caller decides what to do
// with the result.
template <SaveRecordType T> std::optional<T> SaveSystem::Load() {
    bool stillThere = false;
    return LoadOrSetAside<T>(stillThere);
}

template <SaveRecordType T> void SaveSystem::Delete() {
    std::string path = GetPath<T>();
    std::error_code ec;
    // When there was no file, remove returns false without an error, so nothing is synced or
    // logged. The slot below is cleared even if the removal failed.
    if (fs::remove(path, ec) && SyncWrites) SyncFolder(fs::path(path).parent_path());
    if (ec) Log::Error("Could not delete the save file " + path + ". Error: " + ec.message());
    if constexpr (std::is_same_v<T, PlayerSave>) {
        CurrentPlayerSave.reset();
        // Without this reset the next run would be saved with the deleted run's extra-turn flag.
        CurrentRunSide = RunSideRecord{};
        fs::remove(SavePath() + RunSideName, ec);
    } else if constexpr (std::is_same_v<T, GeneralSave>) {
        CurrentGeneralSave.reset();
    } else {
        CurrentSettingsSave.reset();
    }
}

// A crash between writing a temporary file and renaming it leaves the temporary behind.
void SaveSystem::RemoveStaleTemporaries() {
    std::error_code ec;
    fs::path folder = engine::Device::DataFolder();
    // The error_code forms keep a folder that cannot be listed from throwing; the sweep just ends
    // and start-up goes on.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        for (const char* save : {PlayerSaveName, GeneralSaveName, SettingsSaveName, RunSideName}) {
            std::string prefix = std::string(".") + save + ".tmp-";
            // Searching backwards from position 0 can match only at the start, so this is a prefix
            // test. A name such as .player.side.json.tmp-1 matches, while player.side.json does
            // not.
            if (name.rfind(prefix, 0) == 0) {
                std::error_code removeError;
                fs::remove(it->path(), removeError);
            }
        }
    }
}

void SaveSystem::InitSaves() {
    if (_initialized) return;
    // Set before the work, so a load that throws partway is not tried again by a later call.
    _initialized = true;
    RemoveStaleTemporaries();

    bool playerBlocked = false, settingsBlocked = false, generalBlocked = false;
    CurrentPlayerSave = LoadOrSetAside<PlayerSave>(playerBlocked);
    // This must follow the run's own load: the side record means nothing without a run, and
    // LoadRunSide reads the run file again from its usual place.
    if (CurrentPlayerSave) CurrentRunSide = LoadRunSide();
    CurrentSettingsSave = LoadOrSetAside<SettingsSave>(settingsBlocked);
    CurrentGeneralSave = LoadOrSetAside<GeneralSave>(generalBlocked);

    // A damaged file that could not be moved aside is not overwritten by a default.
    if (!CurrentGeneralSave) {
        CurrentGeneralSave = GeneralSave{};
        if (!generalBlocked) Save(*CurrentGeneralSave);
    }
    if (!CurrentSettingsSave) {
        CurrentSettingsSave = SettingsSave{};
        if (!settingsBlocked) Save(*CurrentSettingsSave);
    }

    // Files from before these members existed; repaired in memory only.
    if (!CurrentGeneralSave->CompletedTutorials) CurrentGeneralSave->CompletedTutorials.emplace();
    if (!CurrentGeneralSave->CompletedQuests) CurrentGeneralSave->CompletedQuests.emplace();
    if (!CurrentSettingsSave->Achievements) CurrentSettingsSave->Achievements.emplace();
}

void SaveSystem::SaveGeneral(const std::string& questOrTutorialOrStreak, const std::vector<int32_t>& levels,
                             bool reset, int32_t currentDailyId) {
    // Other words skip the report and only cause the write. A throwing reporter is caught, so the
    // record is written whether or not the report got through.
    if (ReportGeneral && (questOrTutorialOrStreak == "quest" || questOrTutorialOrStreak == "tutorial" ||
                          questOrTutorialOrStreak == "streak")) {
        try {
            ReportGeneral(questOrTutorialOrStreak, levels, reset, currentDailyId);
        } catch (const std::exception& e) {
            Log::Error(std::string("Something failed while reporting the general save. Error: ") + e.what());
        }
    }
    // The slot can be empty after Delete. InitSaves does nothing once it has run, so the slot is
    // tested again before it is used.
    if (!CurrentGeneralSave) InitSaves();
    if (CurrentGeneralSave) Save(*CurrentGeneralSave);
}

std::u16string SaveSystem::EncryptDecrypt(std::u16string_view textToEncrypt) {
    std::u16string out(textToEncrypt);
    // The key is a single byte, so the high byte of each unit stays. With the default key, 0x0041
    // becomes 0x00E6, and a second pass turns it back into 0x0041.
    for (char16_t& c : out)
        c = static_cast<char16_t>(c ^ ScrambleKey);
    return out;
}

// Decodes the text to UTF-16, scrambles the units, then encodes them as UTF-8 again. The result
// can differ in length: with the default key the one byte of "A" becomes U+00E6, stored as C3 A6.
std::string SaveSystem::EncryptDecrypt(std::string_view textToEncrypt) {
    std::u16string units;
    units.reserve(textToEncrypt.size());
    size_t i = 0;
    auto byte = [&](size_t k) { return static_cast<uint32_t>(static_cast<unsigned char>(textToEncrypt[k])); };
    while (i < textToEncrypt.size()) {
        size_t n = nrbf::Utf8SequenceLength(textToEncrypt, i);
        uint32_t cp;
        switch (n) {
        case 1:
            cp = byte(i);
            break;
        case 2:
            cp = ((byte(i) & 0x1F) << 6) | (byte(i + 1) & 0x3F);
            break;
        case 3:
            cp = ((byte(i) & 0x0F) << 12) | ((byte(i + 1) & 0x3F) << 6) | (byte(i + 2) & 0x3F);
            break;
        case 4:
            cp = ((byte(i) & 0x07) << 18) | ((byte(i + 1) & 0x3F) << 12) | ((byte(i + 2) & 0x3F) << 6) |
                 (byte(i + 3) & 0x3F);
            break;
        default:
            // One byte is consumed for each replacement, so the loop moves on whatever the input.
            // The original byte is not kept, so a second pass gives U+FFFD in its place.
            cp = 0xFFFD;
            n = 1;
        }
        i += n;
        if (cp >= 0x10000) {
            // Code points beyond 16 bits are split into two surrogates: U+1F600 less 0x10000 is
            // 0xF600, which gives D83D and DE00.
            cp -= 0x10000;
            units.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            units.push_back(static_cast<char16_t>(cp));
        }
    }
    std::u16string scrambled = EncryptDecrypt(std::u16string_view(units));
    // XOR on the low byte keeps surrogates surrogates of the same half, so pairs stay pairs.
    std::string out;
    out.reserve(scrambled.size());
    for (size_t k = 0; k < scrambled.size(); ++k) {
        uint32_t cp = scrambled[k];
        if (cp >= 0xD800 && cp <= 0xDBFF && k + 1 < scrambled.size()) {
            // Joins the two halves and steps over the second. With the default key D83D DE00 has
            // become D89A DEA7, which joins to U+36AA7 and takes four bytes.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (scrambled[++k] - 0xDC00);
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

// The template bodies are in this source file, so other sources can link only to the
// instantiations listed here. A further record type needs its own lines.
template bool SaveSystem::Save<PlayerSave>(const PlayerSave&);
template bool SaveSystem::Save<GeneralSave>(const GeneralSave&);
template bool SaveSystem::Save<SettingsSave>(const SettingsSave&);
template std::optional<PlayerSave> SaveSystem::Load<PlayerSave>();
template std::optional<GeneralSave> SaveSystem::Load<GeneralSave>();
template std::optional<SettingsSave> SaveSystem::Load<SettingsSave>();
template void SaveSystem::Delete<PlayerSave>();
template void SaveSystem::Delete<GeneralSave>();
template void SaveSystem::Delete<SettingsSave>();
template PlayerSave SaveSystem::ReadFile<PlayerSave>(const std::string&);
template GeneralSave SaveSystem::ReadFile<GeneralSave>(const std::string&);
template SettingsSave SaveSystem::ReadFile<SettingsSave>(const std::string&);

} // namespace game
