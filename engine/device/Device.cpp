/*
 * Answers the game's questions about its machine from file-level state that is filled on first
 * use. The data folder is settled first, and the device id is then read from it or made and stored
 * there. Reachability, vibration and links go through one replaceable back end, headless until
 * another is installed. Changing the folder drops the cached id, so the next request looks in the
 * new place.
 */
#include "engine/device/Device.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <stdexcept>

#include "engine/Log.h"
#include "engine/device/FileIO.h"

extern char** environ;

namespace engine {

namespace {
std::filesystem::path g_folder;
bool g_folderReady = false;
std::string g_deviceId;
std::unique_ptr<DeviceBackend> g_backend;

std::filesystem::path DefaultFolder() {
    // A variable that is set but empty counts as unset and falls through to the next choice.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::filesystem::path(xdg) / "valkyn";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::filesystem::path(home) / ".local" / "share" / "valkyn";
    return std::filesystem::current_path() / "valkyn-data";
}

std::string NewId() {
    std::random_device rd;
    std::uniform_int_distribution<int> hex(0, 15);
    const char* digits = "0123456789abcdef";
    std::string id;
    for (int i = 0; i < 32; ++i) id += digits[hex(rd)];
    return id;
}

bool ValidId(const std::string& id) {
    if (id.size() != 32) return false;
    for (char c : id)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}
} // namespace

const std::filesystem::path& Device::DataFolder() {
    if (!g_folderReady) {
        if (g_folder.empty()) g_folder = DefaultFolder();
        std::error_code ec;
        std::filesystem::create_directories(g_folder, ec);
        // A failure is only logged, and the flag below is still set, so creation is not tried
        // again until SetDataFolder clears it.
        if (ec) Log::Error("Cannot create the data folder " + g_folder.string() + ": " + ec.message());
        g_folderReady = true;
    }
    return g_folder;
}

// An empty path brings back DefaultFolder on the next use.
void Device::SetDataFolder(std::filesystem::path folder) {
    g_folder = std::move(folder);
    g_folderReady = false;
    g_deviceId.clear();
}

std::string Device::DeviceId() {
    if (!g_deviceId.empty()) return g_deviceId;
    std::filesystem::path file = DataFolder() / "device-id";
    std::error_code ec;
    if (std::filesystem::exists(file, ec)) {
        try {
            // A stored id takes 33 bytes, 32 digits and a newline; a file over 1024 bytes throws
            // and, like other read failures, ends in a new id.
            std::string id = ReadFile(file, 1024);
            while (!id.empty() && (id.back() == '\n' || id.back() == '\r')) id.pop_back();
            if (ValidId(id)) return g_deviceId = id;
            Log::Warning("The device id in " + file.string() + " is not valid; making a new one");
        } catch (const std::exception& e) {
            Log::Warning(std::string("Cannot read the device id: ") + e.what());
        }
    }
    std::string id = NewId();
    try {
        // The account's key on this machine: this user's alone.
        WriteFileAtomic(file, id + "\n", true, 0600);
    } catch (const std::exception& e) {
        Log::Error(std::string("Cannot keep the device id: ") + e.what());
    }
    // Cached even when the write failed, so the id stays the same until SetDataFolder or Reset
    // clears it.
    return g_deviceId = id;
}

DeviceBackend& Device::Backend() {
    // Made on demand, so the reference is valid even after Reset or after a null back end was
    // installed.
    if (!g_backend) g_backend = std::make_unique<HeadlessDevice>();
    return *g_backend;
}

std::unique_ptr<DeviceBackend> Device::SetBackend(std::unique_ptr<DeviceBackend> backend) {
    auto old = std::move(g_backend);
    g_backend = std::move(backend);
    return old;
}

void Device::Reset() {
    g_backend.reset();
    g_deviceId.clear();
}

bool Device::IsReachable() { return Backend().IsReachable(); }
void Device::Vibrate() { Backend().Vibrate(); }

bool Device::IsOpenableLink(const std::string& url) {
    auto starts = [&](const char* p) { return url.rfind(p, 0) == 0; };
    if (!(starts("https://") || starts("http://") || starts("mailto:"))) return false;
    // Unsigned, so the bytes of UTF-8 text count as 0x80 and up instead of as negative values
    // below 0x21.
    for (unsigned char c : url)
        if (c < 0x21 || c == 0x7f) return false; // no spaces or control characters
    return true;
}

bool Device::OpenLink(const std::string& url) {
    if (!IsOpenableLink(url)) {
        Log::Warning("Refused to open a link that is not http, https or mailto: " + url);
        return false;
    }
    return Backend().OpenLink(url);
}

bool HeadlessDevice::OpenLink(const std::string& url) {
    openedLinks.push_back(url);
    return true;
}

bool SystemDevice::IsReachable() {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return false;
    bool up = false;
    for (ifaddrs* a = list; a; a = a->ifa_next) {
        // An interface may have no address at all, so the pointer is tested before its family is
        // read.
        if (!a->ifa_addr || !(a->ifa_flags & IFF_UP) || (a->ifa_flags & IFF_LOOPBACK)) continue;
        int family = a->ifa_addr->sa_family;
        if (family == AF_INET || family == AF_INET6) {
            up = true;
            break;
        }
    }
    ::freeifaddrs(list);
    return up;
}

void SystemDevice::Vibrate() { Log::Info("Vibrate (this device has no vibration motor)"); }

bool SystemDevice::OpenLink(const std::string& url) {
    // The link is one argument of the opener, never shell text.
    const char* argv[] = {"xdg-open", url.c_str(), nullptr};
    pid_t pid = 0;
    // The result is the error number itself; errno is not used.
    int rc = ::posix_spawnp(&pid, "xdg-open", nullptr, nullptr, const_cast<char* const*>(argv), environ);
    if (rc != 0) {
        Log::Warning("Cannot open " + url + ": xdg-open is not available");
        return false;
    }
    // The opener returns quickly; reap it so that it leaves no zombie.
    int status = 0;
    ::waitpid(pid, &status, 0);
    // An opener killed by a signal counts as a failure, as does a non-zero exit code.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace engine
