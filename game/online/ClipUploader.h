#pragma once
// Uploads the defeat clip's GIF to the clip hosting of valkyn-server, on a worker of its own: a
// login with the clip service's account, then the file with its tags. The account is a setting
// ("clips.json" in the data folder: {"account": "clips@example.org"}); its API key is kept
// where the e-mail login's password is (the Secret Service, else a file only the user can read),
// never in the settings file and never in a log.
#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

namespace game {

struct ClipHosting {
    static constexpr const char* FILE_NAME = "clips.json";
    static constexpr const char* TAGS = "Valkyn, Tallowick";

    std::string ServerUrl;
    std::string Account;
    // Where the account's key is looked up (CredentialStore's file when no Secret Service runs).
    std::filesystem::path CredentialFile;

    // The data folder's settings and the game's server; an empty account when none is set.
    static ClipHosting Current();
};

class ClipUpload {
public:
    ClipUpload(ClipHosting hosting, std::filesystem::path file);
    ~ClipUpload();
    ClipUpload(const ClipUpload&) = delete;
    ClipUpload& operator=(const ClipUpload&) = delete;

    // 0 to 1: the share of the file sent.
    float Progress() const { return _progress.load(); }
    bool Finished() const { return _finished.load(); }
    // After Finished: the clip's link, or why there is none.
    std::string Link() const;
    std::string Failure() const;

private:
    void Run(const ClipHosting& hosting);

    std::filesystem::path _file;
    std::atomic<float> _progress{0.0f};
    std::atomic<bool> _finished{false};
    mutable std::mutex _mutex;
    std::string _link, _failure;
    std::thread _worker;
};

} // namespace game
