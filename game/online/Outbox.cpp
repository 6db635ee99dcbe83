/*
 * Mirrors a queue of reports from memory to one JSON file, so that unanswered ones outlive the
 * run. Add queues a report and writes the file, TakeUnsent hands out copies marked in flight, and
 * Acknowledged, Refused or NotDelivered then settles each by its key. The file holds key, script
 * and argument but neither flag, so a restart makes every loaded report unsent again. Settling a
 * report also signals _answered, which WaitUntilNoneInFlight waits on.
 */
#include "game/online/Outbox.h"

#include <algorithm>
#include <system_error>

#include "engine/Log.h"
#include "engine/device/FileIO.h"
#include "game/models/SaveSystem.h"
#include "game/online/BackendClient.h"

namespace game {

namespace {

using ojson = nlohmann::ordered_json;

// The scripts a report may run, and the most one call of it may carry.
int64_t MostPerCall(const std::string& script, const ojson& argument) {
    // Zero, as for completedLevel and addToStreak, makes Add skip its folding loop.
    if (script == "addGold") return 1000;
    if (script == "updateStatistic") return argument.value("name", "") == "kills" ? 1000 : 10;
    return 0;
}

// Asked only when the file is loaded; Add takes any name. A script newly passed to Add must be
// listed here too, or the next start rejects the whole file that holds it.
bool KnownScript(const std::string& script) {
    return script == "addGold" || script == "updateStatistic" || script == "completedLevel" || script == "addToStreak";
}

// The lambda takes unsigned char because std::isalnum is undefined for the negative values a
// signed char can hold.
bool ValidKey(const std::string& key) {
    return !key.empty() && key.size() <= 64 && std::all_of(key.begin(), key.end(), [](unsigned char c) {
               return std::isalnum(c) || c == '_' || c == '-';
           });
}

int64_t Amount(const ojson& argument) {
    const auto it = argument.find("amount");
    return it != argument.end() && it->is_number_integer() ? it->get<int64_t>() : 0;
}

} // namespace

Outbox::Outbox(std::filesystem::path folder) : _file(std::move(folder) / FILE_NAME) {
    std::error_code ec;
    if (!std::filesystem::exists(std::filesystem::symlink_status(_file, ec))) return;
    std::string why;
    try {
        // With exceptions off, malformed text gives a discarded value, which is no object, so
        // `list` becomes end() and the check below reports it.
        const ojson doc = ojson::parse(engine::ReadFile(_file, MAX_FILE_BYTES), nullptr, false);
        const auto list = doc.is_object() ? doc.find("reports") : doc.end();
        if (list == doc.end() || !list->is_array()) {
            why = "it is not a list of reports";
        } else {
            for (const ojson& e : *list) {
                Entry entry;
                if (!e.is_object() || !e.contains("key") || !e["key"].is_string() || !e.contains("script") ||
                    !e["script"].is_string() || !e.contains("argument") || !e["argument"].is_object()) {
                    why = "a report in it is not readable";
                    break;
                }
                entry.Key = e["key"].get<std::string>();
                entry.Script = e["script"].get<std::string>();
                entry.Argument = e["argument"];
                if (!ValidKey(entry.Key) || !KnownScript(entry.Script)) {
                    why = "a report in it is not one the game makes";
                    break;
                }
                // NeverSent stays false here: the earlier run may have sent this report, so Add
                // must not change its amount.
                _entries.push_back(std::move(entry));
            }
        }
    } catch (const std::exception& e) {
        why = e.what();
    }
    if (why.empty()) return;
    // One bad report rejects the whole list, so the entries read before it go too. The file is set
    // aside now because the next Add writes a new one under the same name.
    _entries.clear();
    engine::Log::Error("The reports waiting for the server could not be read (" + why + ").");
    SaveSystem::SetAside(_file.string(), "the reports waiting for the server could not be read");
}

// MAX_ENTRIES starts the folding but is no hard cap: a report that cannot fold is still appended,
// so none is dropped.
bool Outbox::Add(const std::string& script, ojson argument) {
    std::lock_guard lock(_mutex);
    if (_entries.size() >= MAX_ENTRIES) {
        // Long without a server: an amount joins the newest report of its kind not yet sent.
        const int64_t most = MostPerCall(script, argument);
        for (auto it = _entries.rbegin(); most > 0 && it != _entries.rend(); ++it) {
            // A report handed out once may already be counted under its key, and a larger amount
            // sent with that key would then be lost.
            if (!it->NeverSent || it->Script != script || it->Argument.value("name", "") != argument.value("name", ""))
                continue;
            // Only the newest match is tried. With 600 gold waiting, 300 more makes it 900 in
            // place; 500 more would make 1100, over the 1000 limit, and gets an entry of its own.
            if (Amount(it->Argument) + Amount(argument) > most) break;
            it->Argument["amount"] = Amount(it->Argument) + Amount(argument);
            WriteLocked(SaveSystem::SyncWrites);
            return !_writeFailed;
        }
    }
    Entry entry;
    entry.Key = BackendClient::NewIdempotencyKey();
    entry.Script = script;
    entry.Argument = std::move(argument);
    entry.NeverSent = true;
    _entries.push_back(std::move(entry));
    // On the disk before it is sent, as the saves are.
    WriteLocked(SaveSystem::SyncWrites);
    return !_writeFailed;
}

std::vector<Outbox::Entry> Outbox::TakeUnsent() {
    std::lock_guard lock(_mutex);
    std::vector<Entry> out;
    for (Entry& e : _entries) {
        if (e.InFlight) continue;
        // Set before the copy, so the caller's entry carries the same flags; the original stays
        // queued until its key is settled.
        e.InFlight = true;
        e.NeverSent = false;
        out.push_back(e);
    }
    return out;
}

bool Outbox::Empty() const {
    std::lock_guard lock(_mutex);
    return _entries.empty();
}

size_t Outbox::Size() const {
    std::lock_guard lock(_mutex);
    return _entries.size();
}

size_t Outbox::InFlight() const {
    std::lock_guard lock(_mutex);
    return static_cast<size_t>(std::count_if(_entries.begin(), _entries.end(), [](const Entry& e) { return e.InFlight; }));
}

std::vector<Outbox::Entry> Outbox::Entries() const {
    std::lock_guard lock(_mutex);
    return _entries;
}

// Reports in flight count too, until they are settled; a negative or missing amount adds nothing.
int64_t Outbox::GoldWaiting() const {
    std::lock_guard lock(_mutex);
    int64_t gold = 0;
    for (const Entry& e : _entries)
        if (e.Script == "addGold") gold += std::max<int64_t>(0, Amount(e.Argument));
    return gold;
}

void Outbox::Acknowledged(const std::string& key) {
    std::lock_guard lock(_mutex);
    const auto it = std::find_if(_entries.begin(), _entries.end(), [&](const Entry& e) { return e.Key == key; });
    if (it != _entries.end()) {
        _entries.erase(it);
        // A removal lost to a crash only sends the report again, and its key makes it count once.
        WriteLocked(false);
    }
    _answered.notify_all();
}

void Outbox::Refused(const std::string& key, const std::string& message) {
    std::lock_guard lock(_mutex);
    const auto it = std::find_if(_entries.begin(), _entries.end(), [&](const Entry& e) { return e.Key == key; });
    if (it != _entries.end()) {
        // Copied before the erase, which destroys the entry.
        _refusals.push_back({it->Script, it->Argument, message});
        _entries.erase(it);
        WriteLocked(SaveSystem::SyncWrites);
    }
    _answered.notify_all();
}

// NeverSent is not set back, since the server may have counted the report and only its answer got
// lost. The file needs no write, as it holds no flags.
void Outbox::NotDelivered(const std::string& key) {
    std::lock_guard lock(_mutex);
    for (Entry& e : _entries)
        if (e.Key == key) e.InFlight = false;
    _answered.notify_all();
}

void Outbox::ForgetInFlight() {
    std::lock_guard lock(_mutex);
    for (Entry& e : _entries) e.InFlight = false;
    _answered.notify_all();
}

std::vector<Outbox::Refusal> Outbox::TakeRefusals() {
    std::lock_guard lock(_mutex);
    return std::exchange(_refusals, {});
}

// The wait releases the mutex, so other threads can settle reports meanwhile. An empty queue gives
// true at once.
bool Outbox::WaitUntilNoneInFlight(std::chrono::milliseconds limit) {
    std::unique_lock lock(_mutex);
    return _answered.wait_for(lock, limit, [this] {
        return std::none_of(_entries.begin(), _entries.end(), [](const Entry& e) { return e.InFlight; });
    });
}

// The caller must hold _mutex, which is not recursive and so is not taken here. Each call rewrites
// the whole queue, and a failed write reaches the caller only through _writeFailed.
void Outbox::WriteLocked(bool sync) {
    ojson list = ojson::array();
    for (const Entry& e : _entries) list.push_back(ojson{{"key", e.Key}, {"script", e.Script}, {"argument", e.Argument}});
    try {
        if (_entries.empty()) {
            std::error_code ec;
            std::filesystem::remove(_file, ec);
            if (ec) throw std::runtime_error("cannot remove " + _file.string() + ": " + ec.message());
        } else {
            // The replace handler swaps invalid UTF-8 for U+FFFD; the default one would throw, and
            // a single bad string would keep the whole queue off the disk.
            engine::WriteFileAtomic(_file, ojson{{"reports", list}}.dump(-1, ' ', false, ojson::error_handler_t::replace), sync);
        }
        if (_writeFailed) engine::Log::Info("The reports waiting for the server are written again to " + _file.string() + ".");
        _writeFailed = false;
    } catch (const std::exception& e) {
        // Logged only when writing starts to fail, not on each further try.
        if (!_writeFailed) engine::Log::Error(std::string("The reports waiting for the server could not be written: ") + e.what());
        _writeFailed = true;
    }
}

} // namespace game
