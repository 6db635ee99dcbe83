#include "game/misc/Helpers.h"

#include <chrono>
#include <memory>
#include <unordered_set>

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/device/Device.h"
#include "game/board/Board.h"
#include "game/board/Hex.h"
#include "game/misc/Session.h"
#include "game/progression/Skills.h"

namespace game {

namespace {

uint64_t ClockSeed() { return static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()); }

// Made on first use in each session, from the clock unless the game seeds it first.
SessionState<std::unique_ptr<engine::Random>> g_random{"Helpers::Random"};
SessionState<engine::Random> g_soundRandom{"Helpers::SoundRandom", [] { return engine::Random(ClockSeed()); }};

std::unique_ptr<engine::Random>& SharedRandom() { return g_random; }

bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool IsLower(char c) { return c >= 'a' && c <= 'z'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Length of the word that starts at i and gets a space in front of it, or 0. The three cases
// are tried in order, as the alternatives of the original expression are: a capital followed by
// a small letter; a run of capitals or digits that ends before a capitalised word or at the end
// of the name, unless everything before it is capitals; a number.
size_t FriendlyWordAt(std::string_view s, size_t i) {
    if (i == 0) return 0;
    if (i + 1 < s.size() && IsUpper(s[i]) && IsLower(s[i + 1])) return 2;
    bool allCapitalsBefore = true;
    for (size_t k = 0; k < i; ++k) allCapitalsBefore = allCapitalsBefore && IsUpper(s[k]);
    if (!allCapitalsBefore) {
        size_t end = i;
        while (end < s.size() && (IsUpper(s[end]) || IsDigit(s[end]))) ++end;
        // Longest run first, giving back characters until what follows fits.
        for (size_t j = end; j > i; --j) {
            bool atEnd = j == s.size();
            bool beforeWord = j + 1 < s.size() && IsUpper(s[j]) && IsLower(s[j + 1]);
            if (atEnd || beforeWord) return j - i;
        }
    }
    size_t end = i;
    while (end < s.size() && IsDigit(s[end])) ++end;
    return end - i;
}

} // namespace

engine::Random& Helpers::Random() {
    auto& r = SharedRandom();
    if (!r) r = std::make_unique<engine::Random>(ClockSeed());
    return *r;
}

engine::Random& Helpers::SoundRandom() { return g_soundRandom; }

void Helpers::SeedRandom(uint64_t seed) {
    SharedRandom() = std::make_unique<engine::Random>(seed);
    SoundRandom().Seed(seed ^ 0x9e3779b97f4a7c15ull);
    // The level offers draw from their own generator, so an offer never shifts the board's
    // draws; seeding it here too makes a seeded run, replay or test offer the same cards.
    SkillHelper::SeedRandom(seed ^ 0x5c1115c0ffee5eedull);
}

std::vector<Hex*> Helpers::GetNeighborsOfHexes(const std::vector<Hex*>& hexes) {
    std::vector<Hex*> out;
    for (Hex* h : hexes)
        if (h) out.insert(out.end(), h->Neighbors.begin(), h->Neighbors.end());
    return out;
}

std::vector<Hex*> Helpers::GatherCircularHexes(Hex* origin, int power) {
    std::vector<Hex*> result;
    if (!origin) return result;
    const int rings = std::min(std::max(power, 1), Board::MOST_RINGS);
    // The rings of a cell never change; work each out once.
    auto& cache = origin->CircularHexesCache;
    if (cache.size() > static_cast<size_t>(rings) && !cache[static_cast<size_t>(rings)].empty())
        return cache[static_cast<size_t>(rings)];
    std::unordered_set<Hex*> seen;
    auto add = [&](const std::vector<Hex*>& hexes) {
        for (Hex* h : hexes)
            if (h && seen.insert(h).second) result.push_back(h);
    };
    // Each ring's list is taken without its repeats: a repeated cell only brings neighbours that
    // its first appearance already brought, so the order of first appearance is the same.
    std::vector<Hex*> ring = origin->Neighbors;
    add(ring);
    for (int expansion = 1; expansion < rings; ++expansion) {
        std::vector<Hex*> next;
        std::unordered_set<Hex*> inNext;
        for (Hex* h : GetNeighborsOfHexes(ring))
            if (inNext.insert(h).second) next.push_back(h);
        add(next);
        ring = std::move(next);
    }
    if (cache.size() <= static_cast<size_t>(rings)) cache.resize(static_cast<size_t>(rings) + 1);
    cache[static_cast<size_t>(rings)] = result;
    return result;
}

float Helpers::GetProjectileSpeed(const Hex* start, const Hex* end) {
    return engine::Vec2::Distance(start->Pos(), end->Pos()) * 0.15f;
}

engine::RoutineHandle Helpers::WaitAndExecute(engine::Component* owner, float seconds, std::function<void()> callback) {
    return engine::WaitAndExecute(owner, seconds, std::move(callback));
}

// There is no web build, and the desktop game runs without an editor around it.
bool Helpers::IsWebGl() { return false; }

std::string Helpers::GetFriendlyEnumName(std::string_view name) {
    std::string out;
    out.reserve(name.size() + 8);
    size_t i = 0;
    while (i < name.size()) {
        size_t len = FriendlyWordAt(name, i);
        if (len == 0) {
            out += name[i++];
            continue;
        }
        out += ' ';
        out.append(name.substr(i, len));
        i += len;
    }
    return out;
}

} // namespace game

#include "engine/ui/EventSystem.h"
#include "engine/ui/RectTransform.h"

namespace game {

bool Helpers::IsOverUi() { return engine::EventSystem::IsPointerOverUI(); }

engine::Vec2 Helpers::GetWorldPositionOfCanvasElement(const engine::RectTransform& element) {
    return element.WorldPosition();
}

} // namespace game
