#pragma once
// The reports that change the player's record on the server (gold, kills, games played,
// completed levels, the streak), kept in the data folder until the server has acknowledged
// them. A report is written here before it is sent, sent in the order it was made, each with
// the idempotency key it was given when it was written (so a report sent twice counts once),
// and removed only when the server answered it. A report the server refuses for good is removed
// too, and what it was worth is handed to the game to take back and tell the player.
//
// The worker thread acknowledges, the main thread adds: everything here is under one lock.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace game {

class Outbox {
public:
    static constexpr const char* FILE_NAME = "outbox.json";
    // A queue this long means the reports have not reached a server for a very long time;
    // small reports of one kind then fold into the last one still waiting.
    static constexpr size_t MAX_ENTRIES = 10000;
    static constexpr size_t MAX_FILE_BYTES = 16u << 20;

    struct Entry {
        std::string Key;
        // The script's name ("addGold", "updateStatistic", "completedLevel", "addToStreak").
        std::string Script;
        nlohmann::ordered_json Argument;
        // Handed to the client and not yet answered.
        bool InFlight = false;
        // Made in this run and never handed out: it may still fold with a newer one.
        bool NeverSent = false;
    };

    // A report the server refused for good.
    struct Refusal {
        std::string Script;
        nlohmann::ordered_json Argument;
        std::string Message;
    };

    // Reads what an earlier run left in the folder. A file that cannot be read is kept aside
    // like a damaged save (outbox.json.damaged-<UTC>, listed for the player) and the queue
    // starts empty.
    explicit Outbox(std::filesystem::path folder);

    const std::filesystem::path& File() const { return _file; }

    // Writes the report to the file (synchronously) before it is sent; false when the disk
    // refused (the report then lives in memory only, for this run).
    bool Add(const std::string& script, nlohmann::ordered_json argument);

    // The reports not yet handed to the client, marked in flight now, oldest first.
    std::vector<Entry> TakeUnsent();
    // Whether any report waits, sent or not.
    bool Empty() const;
    size_t Size() const;
    size_t InFlight() const;
    // A copy of every waiting report, oldest first.
    std::vector<Entry> Entries() const;
    // The gold of every report still waiting.
    int64_t GoldWaiting() const;

    // The server has it: removed.
    void Acknowledged(const std::string& key);
    // The server refused it for good: removed, and kept for TakeRefusals.
    void Refused(const std::string& key, const std::string& message);
    // No answer, or one to try again: it stays and is sent again later.
    void NotDelivered(const std::string& key);
    // The client went away with reports in flight: they are sent again by the next one.
    void ForgetInFlight();

    std::vector<Refusal> TakeRefusals();

    // Whether every report the client was handed has been answered; waits at most `limit`.
    bool WaitUntilNoneInFlight(std::chrono::milliseconds limit);

private:
    void WriteLocked(bool sync);

    const std::filesystem::path _file;
    mutable std::mutex _mutex;
    std::condition_variable _answered;
    std::vector<Entry> _entries;
    std::vector<Refusal> _refusals;
    bool _writeFailed = false;
};

} // namespace game
