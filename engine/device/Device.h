#pragma once
// Services of the device the game runs on: its data folder, a device id, reachability,
// vibration and opening links. Each has a real back end and a headless one for tests.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class DeviceBackend {
public:
    virtual ~DeviceBackend() = default;
    virtual bool IsReachable() = 0;
    virtual void Vibrate() = 0;
    // Returns false when the link could not be handed to the system.
    virtual bool OpenLink(const std::string& url) = 0;
};

// The desktop: reachability from the network interfaces, vibration as a log line, links through
// the desktop's opener.
class SystemDevice final : public DeviceBackend {
public:
    bool IsReachable() override;
    void Vibrate() override;
    bool OpenLink(const std::string& url) override;
};

// Records what was asked; reachability is whatever the test sets.
class HeadlessDevice final : public DeviceBackend {
public:
    bool reachable = true;
    int vibrations = 0;
    std::vector<std::string> openedLinks;

    bool IsReachable() override { return reachable; }
    void Vibrate() override { ++vibrations; }
    bool OpenLink(const std::string& url) override;
};

class Device {
public:
    // The persistent data folder: the one set (command line, tests), else $XDG_DATA_HOME/valkyn,
    // else ~/.local/share/valkyn. Created on first use.
    static const std::filesystem::path& DataFolder();
    static void SetDataFolder(std::filesystem::path folder);

    // A random identifier made on first use and kept in the data folder from then on.
    static std::string DeviceId();

    static bool IsReachable();
    static void Vibrate();
    static bool OpenLink(const std::string& url);

    // Only http, https and mailto links are opened.
    static bool IsOpenableLink(const std::string& url);

    static DeviceBackend& Backend();
    // Installs a back end (the engine starts with a headless one); returns the previous one.
    static std::unique_ptr<DeviceBackend> SetBackend(std::unique_ptr<DeviceBackend> backend);
    static void Reset();
};

} // namespace engine
