#include "game/misc/Session.h"

namespace game {

namespace {

struct Entry {
    const char* name;
    std::function<void()> reset;
};

// Built on first use: the entries register while the program's statics are made.
std::vector<Entry>& Entries() {
    static std::vector<Entry> entries;
    return entries;
}

uint64_t g_count = 0;

} // namespace

void Session::Register(const char* name, std::function<void()> reset) { Entries().push_back({name, std::move(reset)}); }

void Session::Begin() {
    for (Entry& e : Entries()) e.reset();
    ++g_count;
}

std::vector<std::string> Session::Inventory() {
    std::vector<std::string> names;
    for (const Entry& e : Entries()) names.emplace_back(e.name);
    return names;
}

uint64_t Session::Count() { return g_count; }

} // namespace game
