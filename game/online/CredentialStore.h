#pragma once
// Where the e-mail login's password is remembered: the desktop's Secret Service (GNOME Keyring,
// KWallet) through libsecret when one is running on the session bus, else a file in the data
// folder that only the player's user can read (mode 0600). Never the preferences, never a log.
// Every call here may wait on D-Bus or the disk: they run on the backend's worker thread, never
// in a frame.
#include <filesystem>
#include <optional>
#include <string>

namespace game {

class CredentialStore {
public:
    enum class Place { SecretService, File };

    // The file used when there is no Secret Service.
    static constexpr const char* FILE_NAME = "credentials.json";

    // The file's path is worked out on the main thread (the data folder belongs to it) and
    // handed to the worker with each call.
    explicit CredentialStore(std::filesystem::path file) : _file(std::move(file)) {}

    // Whether a Secret Service answers on the session bus (asked with a time limit of a second;
    // a session without a bus address never starts one).
    static bool SecretServiceRunning();
    Place Where() const;

    // The password remembered for this e-mail, if any. On failure: none, and `error` says why.
    std::optional<std::string> Load(const std::string& email, std::string& error) const;
    // Remembers the password for the e-mail, replacing what was there; false with `error` set
    // when it could not be kept.
    bool Store(const std::string& email, const std::string& password, std::string& error) const;

    const std::filesystem::path& File() const { return _file; }

private:
    std::optional<std::string> LoadFile(const std::string& email, std::string& error) const;
    bool StoreFile(const std::string& email, const std::string& password, std::string& error) const;

    std::filesystem::path _file;
};

} // namespace game
