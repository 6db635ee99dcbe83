#include "tools/GreedyPlan.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include "game/board/Board.h"
#include "game/board/Hex.h"
#include "game/board/MapManager.h"
#include "game/debug/ScreenPoints.h"
#include "game/enemies/BaseEnemy.h"
#include "game/misc/Helpers.h"
#include "game/turn/GameManager.h"
#include "game/ui/GameMenu.h"
#include "game/units/Judgment.h"
#include "game/units/Leap.h"
#include "game/units/Mana.h"
#include "game/units/Player.h"
#include "game/units/Portal.h"
#include "game/units/PowerRune.h"
#include "game/units/ShieldBash.h"
#include "game/units/Spear.h"
#include "game/units/Throw.h"

namespace tools {

namespace {

using game::Board;
using game::GameMenu;
using game::Hex;
using game::PlayerMode;

// What each part of an outcome is worth, in world units of the way to the goal.
constexpr double DANGER = 100.0;
constexpr double MORE_DANGER = 20.0;
constexpr double KILL_SAFE = 6.0;
constexpr double KILL_IN_DANGER = 2.0;
constexpr double REVISIT = 4.0;
constexpr double TRAP = 30.0;
constexpr double MANA = 10.0;
constexpr double BASH = 1.5;
constexpr double DEFEND = 1.0;
// The spear off the hand: no lunge, no throw, until the hero stands on it at a turn start.
constexpr double SPEAR_OUT = 8.0;
constexpr double SPEAR_PULL = 0.5;
// Walled in with nothing left to break out (no mana, the bash resting, the spear away): the
// run's end unless the monsters step aside.
constexpr double WALLED_IN = 200.0;
constexpr double HEMMED_IN = 40.0;
constexpr double CLOSING_IN = 15.0;
constexpr double NO_MEANS = 6.0;
constexpr int MAX_PLACES = 128;
constexpr int MAX_MONSTERS = 64;

// For a monster kind at one place, the places it strikes at its next turn: the patterns of
// BaseUnit, from the board's own geometry (worked out once; the board never changes). The line
// of sight of the archers is left out: the table errs towards danger.
struct ThreatTable {
    std::array<std::array<uint8_t, MAX_PLACES>, MAX_PLACES> bits{};

    ThreatTable() {
        const Board& board = Board::Standard();
        const int n = std::min(board.PlaceCount(), MAX_PLACES);
        for (int a = 0; a < n; ++a) {
            if (board.IsBorder(a)) continue;
            std::array<bool, MAX_PLACES> ring{}, line{};
            for (int b : board.Neighbours(a))
                if (b != a && b < n) ring[static_cast<size_t>(b)] = true;
            for (int d = 0; d < Board::DIRECTIONS; ++d)
                for (int b : board.Line(a, d, 2, 5))
                    if (b >= 0 && b < n) line[static_cast<size_t>(b)] = true;
            for (int b : board.Within(a, 3))
                if (b < n) bits[static_cast<size_t>(a)][static_cast<size_t>(b)] |= 1u << static_cast<int>(game::EnemyType::Ork);
            for (int b = 0; b < n; ++b) {
                if (b == a || board.IsBorder(b)) {
                    bits[static_cast<size_t>(a)][static_cast<size_t>(b)] = 0;
                    continue;
                }
                uint8_t& cell = bits[static_cast<size_t>(a)][static_cast<size_t>(b)];
                const bool r = ring[static_cast<size_t>(b)], l = line[static_cast<size_t>(b)];
                if (r) cell |= 1u << static_cast<int>(game::EnemyType::Minotaur);
                if (r || l) cell |= 1u << static_cast<int>(game::EnemyType::Skeleton);
                if (l && !r) cell |= 1u << static_cast<int>(game::EnemyType::Demon);
            }
        }
    }

    bool Strikes(game::EnemyType kind, int from, int to) const {
        if (from < 0 || to < 0 || from >= MAX_PLACES || to >= MAX_PLACES) return false;
        return (bits[static_cast<size_t>(from)][static_cast<size_t>(to)] >> static_cast<int>(kind)) & 1u;
    }
};

const ThreatTable& Threats() {
    static const ThreatTable table;
    return table;
}

struct Monster {
    const game::BaseEnemy* enemy = nullptr;
    game::EnemyType kind = game::EnemyType::Minotaur;
    const Hex* cell = nullptr;
};

// What an action leaves behind: the hero's cell, the monsters gone, the ones moved, the spear.
struct Outcome {
    const Hex* hero = nullptr;
    std::array<bool, MAX_MONSTERS> killed{};
    std::array<const Hex*, MAX_MONSTERS> movedTo{};
    int kills = 0;
    bool spearInHand = true;
    const Hex* spearCell = nullptr;
    bool shield = false;
    double cost = 0.0;
    int manaSpent = 0;
    bool bashed = false;
};

// The board as the bot reads it once per hero turn.
struct Picture {
    const game::Player* hero = nullptr;
    const Hex* from = nullptr;
    std::vector<Monster> monsters;
    std::array<int, MAX_PLACES> monsterAt{};
    std::vector<const Hex*> blast;
    engine::Vec2 goal{};
    bool holding = true;
    const Hex* spearCell = nullptr;
    const std::vector<int>* recent = nullptr;
    int mana = 0;
    // The bash can be used at the next hero turn if this one does not use it.
    bool bashNext = false;

    int MonsterOn(const Hex* h) const {
        if (!h || h->BoardIndex < 0 || h->BoardIndex >= MAX_PLACES) return -1;
        return monsterAt[static_cast<size_t>(h->BoardIndex)];
    }
    Outcome Start() const {
        Outcome o;
        o.hero = from;
        o.spearInHand = holding;
        o.spearCell = spearCell;
        return o;
    }
    void Kill(Outcome& o, int m) const {
        if (m < 0 || o.killed[static_cast<size_t>(m)]) return;
        o.killed[static_cast<size_t>(m)] = true;
        ++o.kills;
    }
};

bool Adjacent(const Hex* a, const Hex* b) {
    return a && b && a != b && std::find(a->Neighbors.begin(), a->Neighbors.end(), b) != a->Neighbors.end();
}

double Distance(engine::Vec2 a, engine::Vec2 b) {
    return std::hypot(static_cast<double>(a.x - b.x), static_cast<double>(a.y - b.y));
}

// A move that ends on `to`: the strikes on every monster next to the hero before and after, and
// the lunge on the cell beyond while the spear is in hand.
void Move(const Picture& p, Outcome& o, const Hex* to) {
    for (const Hex* n : to->Neighbors)
        if (n != to && Adjacent(p.from, n)) p.Kill(o, p.MonsterOn(n));
    if (p.holding || p.hero->HasSkill(game::SkillType::Pummel))
        if (const Hex* beyond = to->GetHexInDirection(to->Pos() - p.from->Pos())) p.Kill(o, p.MonsterOn(beyond));
    o.hero = to;
}

// The shield bash on a neighbour: the line of units from it outwards moves `power` steps; a
// monster that reaches the border dies at once, one left on lava or in the portal at the end.
void Bash(const Picture& p, Outcome& o, const Hex* kicked, int power) {
    const std::optional<int> dir = Board::DirectionOf(kicked->Pos() - p.from->Pos());
    if (!dir) return;
    // Who stands where along the line, as the push sees it: a monster, another unit or item
    // (-2), or nothing (-1).
    std::array<const Hex*, 12> line{};
    std::array<int, 12> who{};
    int length = 0;
    for (const Hex* h = kicked; h && length < static_cast<int>(line.size()); h = h->Step(*dir)) {
        line[static_cast<size_t>(length)] = h;
        const int m = p.MonsterOn(h);
        who[static_cast<size_t>(length)] = m >= 0 ? m : (h->Occupant() && h != p.from ? -2 : -1);
        ++length;
    }
    const game::GameManager* gm = game::GameManager::Instance.Get();
    const game::Portal* portal = gm ? gm->LevelPortal.Get() : nullptr;
    const Hex* portalCell = portal ? portal->CurrentHex : nullptr;
    int start = 0;
    for (int step = 1; step <= power && start < length; ++step) {
        if (who[static_cast<size_t>(start)] == -1) break;
        int end = start;
        while (end < length && who[static_cast<size_t>(end)] != -1 && line[static_cast<size_t>(end)] != portalCell) ++end;
        // The farthest first: each moves into the cell its neighbour has left.
        for (int i = end - 1; i >= start; --i) {
            if (i + 1 >= length) continue;
            const int m = who[static_cast<size_t>(i)];
            const Hex* to = line[static_cast<size_t>(i + 1)];
            who[static_cast<size_t>(i + 1)] = m;
            who[static_cast<size_t>(i)] = -1;
            if (m < 0) continue;
            const bool last = step == power;
            if (to->BorderHex || (last && (to->HexType == game::HexType::Lava || to == portalCell))) {
                p.Kill(o, m);
                who[static_cast<size_t>(i + 1)] = -1;
            } else {
                o.movedTo[static_cast<size_t>(m)] = to;
            }
        }
        ++start;
    }
}

double Value(const Picture& p, const Outcome& o) {
    const Hex* h = o.hero;
    const ThreatTable& threats = Threats();
    int danger = std::count(p.blast.begin(), p.blast.end(), h) > 0 ? 1 : 0;
    for (size_t m = 0; m < p.monsters.size(); ++m) {
        if (o.killed[m]) continue;
        const Hex* at = o.movedTo[m] ? o.movedTo[m] : p.monsters[m].cell;
        if (threats.Strikes(p.monsters[m].kind, at->BoardIndex, h->BoardIndex)) ++danger;
    }
    if (o.shield && danger > 0) --danger;
    double score = Distance(h->Pos(), p.goal) + o.cost;
    if (danger > 0) score += DANGER + MORE_DANGER * (danger - 1);
    score -= (danger > 0 ? KILL_IN_DANGER : KILL_SAFE) * o.kills;
    score += REVISIT * static_cast<double>(std::count(p.recent->begin(), p.recent->end(), h->HexId));
    // A cell with one way on or none is a trap the hero may not get out of.
    int exits = 0;
    for (const Hex* n : h->Neighbors)
        if (n != h && n != p.from && n->HexType == game::HexType::Grass && !n->BorderHex) ++exits;
    if (exits <= 1) score += TRAP;
    const bool means = p.mana - o.manaSpent > 0 || (p.bashNext && !o.bashed) || o.spearInHand || o.spearCell == h;
    if (!means) {
        int open = 0;
        for (const Hex* n : h->Neighbors) {
            if (n == h || n->BorderHex || n->HexType != game::HexType::Grass) continue;
            const int m = p.MonsterOn(n);
            if (n == p.from || (m >= 0 ? o.killed[static_cast<size_t>(m)] : n->Walkable)) ++open;
        }
        score += NO_MEANS + (open == 0 ? WALLED_IN : open == 1 ? HEMMED_IN : open == 2 ? CLOSING_IN : 0.0);
    }
    // He takes a spear lying on his cell back at the next turn start.
    if (!o.spearInHand && o.spearCell && o.spearCell != h)
        score += SPEAR_OUT + SPEAR_PULL * Distance(h->Pos(), o.spearCell->Pos());
    return score;
}

struct Planner {
    Picture p;
    GreedyChoice best;
    bool any = false;

    void Offer(GreedyKind kind, const char* button, PlayerMode mode, const Hex* cell, const Outcome& o) {
        const double score = Value(p, o);
        const int id = cell ? cell->HexId : 0;
        // Ties go to the simpler kind, then to the lower cell: the same board gives the same choice.
        if (any && !(score < best.score - 1e-9 ||
                     (std::abs(score - best.score) <= 1e-9 &&
                      (static_cast<int>(kind) < static_cast<int>(best.kind) || (kind == best.kind && id < best.cell)))))
            return;
        any = true;
        best.kind = kind;
        best.button = button;
        best.mode = mode;
        best.cell = id;
        best.heroCell = o.hero->HexId;
        best.score = score;
    }
};

bool ButtonReady(const GameMenu* menu, GameMenu::AbilityButton which) {
    return menu && menu->IsShown(which) && menu->IsUsable(which);
}

bool BuildPicture(Picture& p, const std::vector<int>& recent) {
    const game::Player* hero = game::Player::Instance.Get();
    const game::GameManager* gm = game::GameManager::Instance.Get();
    const game::MapManager* map = game::MapManager::Instance.Get();
    if (!hero || !hero->CurrentHex || !gm || !map) return false;
    p.hero = hero;
    p.from = hero->CurrentHex;
    p.recent = &recent;
    p.monsterAt.fill(-1);
    for (const Hex* h : game::MapManager::Hexes) {
        const game::FieldItem* item = h->Occupant();
        if (!item || item->Dead) continue;
        if (const auto* e = dynamic_cast<const game::BaseEnemy*>(item);
            e && p.monsters.size() < MAX_MONSTERS && h->BoardIndex >= 0 && h->BoardIndex < MAX_PLACES) {
            p.monsterAt[static_cast<size_t>(h->BoardIndex)] = static_cast<int>(p.monsters.size());
            p.monsters.push_back({e, e->EnemyType, h});
        } else if (item->FieldItemType == game::FieldItemType::Bomb) {
            // A lying bomb goes off when the hero's action ends and hurts every cell next to it.
            p.blast.insert(p.blast.end(), h->Neighbors.begin(), h->Neighbors.end());
        }
    }
    p.holding = !hero->Throw || hero->Throw->HoldingSpear;
    p.mana = hero->Mana ? hero->Mana->CurrentMana : 0;
    if (const game::ShieldBash* bash = hero->ShieldBash)
        p.bashNext = !bash->OnCooldown || bash->TurnsSinceBash + 1 > bash->CoolDown;
    const game::Spear* spear = game::Spear::Instance.Get();
    p.spearCell = !p.holding && spear ? spear->CurrentHex : nullptr;
    // The goal: the portal where there is one, the exit once it is open, else the nearest monster.
    const Hex* target = nullptr;
    if (const game::Portal* portal = gm->LevelPortal.Get(); portal && portal->CurrentHex) target = portal->CurrentHex;
    if (!target && !map->GoalLocked) target = gm->GoalHex ? gm->GoalHex.Get() : game::CellById(game::MapManager::GOAL_HEX_ID);
    const engine::Vec2 from = p.from->Pos();
    if (!target) {
        double nearest = std::numeric_limits<double>::max();
        for (const Monster& m : p.monsters) {
            const double d = Distance(m.cell->Pos(), from);
            if (d < nearest) {
                nearest = d;
                target = m.cell;
            }
        }
    }
    p.goal = target ? target->Pos() : from;
    return true;
}

void OfferMoves(Planner& plan) {
    const Picture& p = plan.p;
    if (p.hero->Mode == PlayerMode::FreeWalk) {
        for (const Hex* h : game::MapManager::Hexes)
            if (h->Walkable && !h->Occupant() && h != p.from) {
                Outcome o = p.Start();
                o.hero = h;
                plan.Offer(GreedyKind::Hop, "", PlayerMode::FreeWalk, h, o);
            }
        return;
    }
    // The normal mode's lit cells: those of the current mode when it is the normal one, else
    // the ones the normal mode lights (the walkable ring and the rune's cell).
    const game::GameManager* gm = game::GameManager::Instance.Get();
    const game::PowerRune* rune = gm ? gm->LevelRune.Get() : nullptr;
    const Hex* runeHex = rune ? rune->CurrentHex : nullptr;
    for (const Hex* h : p.from->Neighbors) {
        if (h == p.from || !(h->Walkable || h == runeHex)) continue;
        Outcome o = p.Start();
        Move(p, o, h);
        plan.Offer(GreedyKind::Hop, "", PlayerMode::Normal, h, o);
    }
    if (p.hero->HasSkill(game::SkillType::Defend)) {
        Outcome o = p.Start();
        o.shield = true;
        o.cost = DEFEND;
        plan.Offer(GreedyKind::Defend, "", PlayerMode::Normal, p.from, o);
    }
}

void OfferAbilities(Planner& plan) {
    const Picture& p = plan.p;
    const GameMenu* menu = GameMenu::Instance.Get();
    const game::Player* hero = p.hero;
    if (!menu || hero->Mode == PlayerMode::FreeWalk) return;
    using B = GameMenu::AbilityButton;
    const bool mana = hero->Mana && hero->Mana->CurrentMana > 0;
    if (hero->Leap && mana && ButtonReady(menu, B::Leap)) {
        const bool crushing = hero->HasSkill(game::SkillType::CrushingLeap);
        for (const Hex* h : hero->Leap->LeapTargets()) {
            Outcome o = p.Start();
            if (crushing) p.Kill(o, p.MonsterOn(h));
            Move(p, o, h);
            o.cost = MANA;
            o.manaSpent = 1;
            plan.Offer(GreedyKind::Leap, "LeapButton", PlayerMode::Leap, h, o);
        }
    }
    if (hero->ShieldBash && !hero->ShieldBash->OnCooldown && ButtonReady(menu, B::Bash)) {
        const int power = hero->ShieldBash->GetBashPower();
        for (const Hex* h : p.from->Neighbors) {
            if (h == p.from) continue;
            Outcome o = p.Start();
            Bash(p, o, h, power);
            o.cost = BASH;
            o.bashed = true;
            plan.Offer(GreedyKind::Bash, "BashButton", PlayerMode::ShieldBash, h, o);
        }
    }
    if (hero->Throw && p.holding && ButtonReady(menu, B::Spear)) {
        for (const Hex* h : hero->Throw->GatherThrowableHexes()) {
            if (h == p.from) continue;
            Outcome o = p.Start();
            p.Kill(o, p.MonsterOn(h));
            o.spearInHand = false;
            o.spearCell = h;
            plan.Offer(GreedyKind::Throw, "SpearButton", PlayerMode::Throw, h, o);
        }
    }
    if (hero->Judgment && mana && hero->HasSkill(game::SkillType::Judgment) && ButtonReady(menu, B::Judgment)) {
        // A tapped cell only picks the line: one candidate for each of the six.
        std::array<bool, Board::DIRECTIONS> seen{};
        for (Hex* h : hero->Judgment->GatherJudgmentHexes()) {
            const std::optional<int> dir = Board::DirectionOf(h->Pos() - p.from->Pos());
            if (h == p.from || !dir || seen[static_cast<size_t>(*dir)]) continue;
            seen[static_cast<size_t>(*dir)] = true;
            Outcome o = p.Start();
            for (const Hex* b : hero->Judgment->BeamHexes(h)) p.Kill(o, p.MonsterOn(b));
            o.cost = MANA;
            o.manaSpent = 1;
            plan.Offer(GreedyKind::Judgment, "JudgmentBtn", PlayerMode::Judgment, h, o);
        }
    }
    if (!p.holding && p.spearCell) {
        if (ButtonReady(menu, B::Recall)) {
            Outcome o = p.Start();
            o.spearInHand = true;
            plan.Offer(GreedyKind::Recall, "RecallBtn", hero->Mode, nullptr, o);
        }
        if (ButtonReady(menu, B::Follow) && !p.spearCell->Occupant()) {
            Outcome o = p.Start();
            Move(p, o, p.spearCell);
            plan.Offer(GreedyKind::Follow, "FollowBtn", hero->Mode, nullptr, o);
        }
    }
}

GreedyChoice Choose(const std::vector<int>& recent, bool abilities) {
    Planner plan;
    if (!BuildPicture(plan.p, recent)) return {};
    OfferMoves(plan);
    if (abilities) OfferAbilities(plan);
    return plan.any ? plan.best : GreedyChoice{};
}

} // namespace

const char* GreedyKindName(GreedyKind kind) {
    switch (kind) {
    case GreedyKind::None: return "none";
    case GreedyKind::Hop: return "hop";
    case GreedyKind::Defend: return "defend";
    case GreedyKind::Throw: return "throw";
    case GreedyKind::Leap: return "leap";
    case GreedyKind::Bash: return "bash";
    case GreedyKind::Judgment: return "judgment";
    case GreedyKind::Recall: return "recall";
    case GreedyKind::Follow: return "follow";
    }
    return "none";
}

GreedyChoice ChooseGreedyAction(const std::vector<int>& recent) { return Choose(recent, true); }

GreedyChoice ChooseGreedyInMode(const std::vector<int>& recent) { return Choose(recent, false); }

} // namespace tools
