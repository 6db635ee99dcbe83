/*
 * Gives units their facing, animation names, rotating hit sounds and attack cells. The patterns
 * are built from two parts, the adjacent ring of MinotaurAttackHexs and the straight lines of
 * LineHexes: the skeleton joins them, the demon keeps the lines without the ring, and the ork
 * filters a circular area from Helpers. Each public pattern drops border cells itself.
 * BaseUnitInit has to run before SetTrigger can reach an animator.
 */
#include "game/units/BaseUnit.h"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <unordered_set>

#include "engine/Animator.h"
#include "engine/GameObject.h"
#include "engine/Transform.h"
#include "game/board/Board.h"
#include "game/board/Hex.h"
#include "game/misc/Constants.h"
#include "game/misc/Helpers.h"
#include "game/misc/Sounds.h"

namespace game {

using engine::Vec2;

namespace {
// A monster's straight lines run from its neighbours as far as a 4-unit ray reaches: the fifth
// cell out.
constexpr int LINE_LENGTH = 5;
} // namespace

// The name forms the front half of the animation name; a value outside the enum yields an empty
// one.
const char* PlayerAnimTypeName(PlayerAnimType type) {
    switch (type) {
    case PlayerAnimType::Attack: return "Attack";
    case PlayerAnimType::Block: return "Block";
    case PlayerAnimType::Bash: return "Bash";
    case PlayerAnimType::Throw: return "Throw";
    case PlayerAnimType::Slash: return "Slash";
    }
    return "";
}

void BaseUnit::BaseUnitInit() {
    FieldItemInit();
    Animator = gameObject()->GetComponent<engine::Animator>();
}

// Scale x becomes exactly 1 or -1, so any other horizontal scale is lost, while y is kept. A
// purely vertical move faces right.
void BaseUnit::ChangeDirection(Vec2 from, Vec2 to) {
    Vec2 s = transform().localScale();
    s.x = (to.x - from.x) < 0.0f ? -1.0f : 1.0f;
    transform().SetLocalScale(s);
}

// Only the vertical part of the direction counts; left and right share a word because
// ChangeDirection mirrors the picture. The normalised y is scaled by 10 and rounded: 0.04 gives 0
// and "Straight", 0.5 gives 5 and "UpForward", 0.98 gives 10 and "Up". In-between values such as
// 0.3 go by their sign to one of the forward words.
std::string BaseUnit::ChooseAnimDirection(Vec2 from, Vec2 to, PlayerAnimType animType) {
    const Vec2 d = (to - from).Normalized();
    // nearbyint follows the thread's rounding mode, so the mode is set for this one call and then
    // restored for other code.
    const int old = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const int r = static_cast<int>(std::nearbyint(static_cast<double>(d.y) * 10.0));
    std::fesetround(old);
    const char* word;
    if (r == 0) word = "Straight";
    else if (r == 10) word = "Up";
    else if (r == -10) word = "Down";
    else if (r == 5) word = "UpForward";
    else if (r == -5) word = "DownForward";
    else word = d.y > 0.0f ? "UpForward" : "DownForward";
    return std::string(PlayerAnimTypeName(animType)) + word;
}

void BaseUnit::PlayHitSound() {
    if (HitSounds.empty()) return;
    // HitSounds is public and may have become shorter since the last hit, so the index is checked
    // before use. Three sounds play as 0, 1, 2, 0.
    if (_hitSoundIndex >= static_cast<int>(HitSounds.size())) _hitSoundIndex = 0;
    Sounds::Play(HitSounds[static_cast<size_t>(_hitSoundIndex)]);
    _hitSoundIndex = (_hitSoundIndex + 1) % static_cast<int>(HitSounds.size());
}

void BaseUnit::SetTrigger(const std::string& name) {
    if (Animator) Animator->SetTrigger(name);
}

std::vector<Hex*> BaseUnit::MinotaurAttackHexs() const {
    std::vector<Hex*> out;
    if (!CurrentHex) return out;
    for (Hex* n : CurrentHex->Neighbors)
        if (n != CurrentHex && !n->BorderHex) out.push_back(n);
    return out;
}

// The result is cached on the cell, not the unit, so every unit that later stands there shares it.
// It still contains border cells, which callers must filter out.
std::vector<Hex*> BaseUnit::LineHexes() const {
    std::vector<Hex*> out;
    if (!CurrentHex) return out;
    // The cells never move, so each cell's lines are worked out once; monsters ask at every plan.
    if (CurrentHex->LineHexesCached) return CurrentHex->LineHexesCache;
    // Along each neighbour's direction, the second to the fifth cell out (border cells too), in
    // the order of the neighbours.
    std::unordered_set<Hex*> seen;
    for (Hex* n : CurrentHex->Neighbors) {
        if (n == CurrentHex) continue;
        // Finds which direction leads to this neighbour, so the walk can go on the same way: a
        // neighbour reached by Step(2) is followed by Step(2) again.
        int direction = 0;
        while (direction < Board::DIRECTIONS && CurrentHex->Step(direction) != n) ++direction;
        Hex* at = n;
        // The neighbour itself is the first cell out, so counting starts at 2 and adds at most
        // four cells per line. A null step ends the line early.
        for (int step = 2; step <= LINE_LENGTH && at; ++step) {
            at = at->Step(direction);
            if (at && seen.insert(at).second) out.push_back(at);
        }
    }
    CurrentHex->LineHexesCache = out;
    CurrentHex->LineHexesCached = true;
    return out;
}

// Line cells come first, then the ring cells not already present.
std::vector<Hex*> BaseUnit::SkeletonAttackHexes() const {
    std::vector<Hex*> out = LineHexes();
    for (Hex* h : MinotaurAttackHexs())
        if (std::find(out.begin(), out.end(), h) == out.end()) out.push_back(h);
    std::erase_if(out, [this](Hex* h) { return h == CurrentHex || h->BorderHex; });
    return out;
}

// Leaves the adjacent cells out, so a hero standing right beside the unit is not covered.
std::vector<Hex*> BaseUnit::DemonAttackHexes() const {
    std::vector<Hex*> out = LineHexes();
    const std::vector<Hex*> ring = MinotaurAttackHexs();
    std::erase_if(out, [&](Hex* h) {
        return h->BorderHex || std::find(ring.begin(), ring.end(), h) != ring.end();
    });
    return out;
}

std::vector<Hex*> BaseUnit::OrkAttackHexes() const {
    std::vector<Hex*> out = Helpers::GatherCircularHexes(CurrentHex, 3);
    std::erase_if(out, [](Hex* h) { return h->BorderHex; });
    return out;
}

} // namespace game
