/*
 * Draws the achievements window a page at a time and writes leaderboard answers into text fields.
 * The window's first opening starts one synchronisation; its answer sets _ready, and from then on
 * reopening and paging rebuild the rows through Fill, which hands each row its achievement and
 * lets it write its own texts. The leaderboards view asks for three answers per board and numbers
 * each request, so a late answer can't overwrite a newer board. The callbacks hold engine::Ref
 * handles and check them, since a view may be gone when they run.
 */
#include "game/ui/AchievementsWindow.h"

#include <algorithm>
#include <ctime>
#include <optional>

#include "engine/GameObject.h"
#include "engine/Tweens.h"
#include "engine/Transform.h"
#include "engine/device/Device.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "game/online/BackendHelper.h"
#include "game/online/GameServices.h"
#include "game/progression/AchievementHelper.h"
#include "game/ui/SkillHolder.h"
#include "game/ui/ToggleBoolAnimator.h"
#include "game/ui/UnlockSkillSpeechBubble.h"

namespace game {

namespace {

// The catalogue also answers when a holder exists but doesn't list the type. From the holder, the
// result points into its Skills list, so it is for use at once, not for keeping.
const Skill* HeldSkill(SkillType type) {
    if (const SkillHolder* holder = SkillHolder::Instance.Get())
        for (const Skill& s : holder->Skills)
            if (s.SkillType == type) return &s;
    // The menus before the first game scene: the catalogue itself.
    return SkillCatalog::Find(type);
}

// Empty for the default date, and also when the conversion or the formatting fails.
std::string DateText(const DateTimeOffset& date) {
    if (date == DateTimeOffset{}) return "";
    // The ticks are the local clock's: read as UTC they give the local date.
    const std::time_t seconds = static_cast<std::time_t>((date.Ticks - DateTimeOffset::UNIX_EPOCH_TICKS) / DateTimeOffset::TICKS_PER_SECOND);
    std::tm tm{};
    if (!gmtime_r(&seconds, &tm)) return "";
    char text[16];
    return std::strftime(text, sizeof text, "%Y-%m-%d", &tm) ? text : "";
}

void SetText(const engine::Ref<engine::Text>& ref, const std::string& value) {
    if (engine::Text* t = ref.Get()) t->text = value;
}

} // namespace

// ---- a row -----------------------------------------------------------------------------------

std::string AchievementDisplay::RewardTextFor(SkillType unlocks) {
    // The raw value 0 counts as no reward too, besides Nothing.
    if (unlocks == SkillType::Nothing || static_cast<int>(unlocks) == 0) return "";
    return "Reward: " + SpacedName(SkillTypeName(unlocks));
}

std::string AchievementDisplay::ProgressTextFor(const AchievementObject& a, const AchievementSave* entry) {
    if (entry && entry->Achieved) {
        const std::string date = DateText(entry->Date);
        return date.empty() ? "Earned" : "Earned " + date;
    }
    // A goal reached in one step has no count to show, so the text stays empty until it is earned.
    if (a.Goal <= 1) return "";
    // A missing entry counts as 0, and the count is capped at the goal: 30 of 25 reads "25/25".
    return std::to_string(std::min(entry ? entry->Current : 0, a.Goal)) + "/" + std::to_string(a.Goal);
}

// Reads the Achievement field, so that must be set first, as Fill does. The entry may be null,
// which hides the star.
void AchievementDisplay::Init() {
    SetText(Name, Achievement.Name);
    SetText(Description, Achievement.Description);
    SetText(RewardText, RewardTextFor(Achievement.Unlocks));
    const AchievementSave* entry = AchievementHelper::Entry(Achievement.Type);
    SetText(Progress, ProgressTextFor(Achievement, entry));
    if (engine::Image* star = Star.Get()) star->gameObject()->SetActive(entry && entry->Achieved);
}

void AchievementDisplay::ClickAchievement() {
    UnlockSkillSpeechBubble* bubble = Bubble.Get();
    const Skill* skill = Achievement.Unlocks == SkillType::Nothing ? nullptr : HeldSkill(Achievement.Unlocks);
    if (!bubble || !skill) return;
    // Filled before it is shown, so the fade doesn't begin with an earlier skill's text.
    bubble->SetInfo(*skill);
    if (auto* group = bubble->gameObject()->GetComponent<engine::CanvasGroup>())
        ToggleBoolAnimator::FadePanel(group, true, ToggleBoolAnimator::PANEL_FADE);
    else bubble->gameObject()->SetActive(true);
}

// ---- the window ------------------------------------------------------------------------------

int Achievements::Pages() const {
    const int count = static_cast<int>(AchievementCatalog::All().size());
    // Rounds up so that a part-filled last page counts: 17 achievements give (17 + 7) / 8 = 3
    // pages, 16 give 2.
    return (count + ROWS_PER_PAGE - 1) / ROWS_PER_PAGE;
}

void Achievements::Show() {
    gameObject()->SetActive(true);
    transform().SetLocalScale({0.01f, 0.01f});
    engine::Tweens::DOScale(transform(), 1.0f, GROW);
    // Later openings don't synchronise again. If the first answer is still out, nothing is filled
    // here, because its callback will do that.
    if (_started) {
        // What changed since (an unlock in the last run) shows.
        if (_ready) Fill();
        return;
    }
    _started = true;
    if (engine::GameObject* loading = Loading.Get()) loading->SetActive(true);
    engine::Ref<Achievements> self = this;
    AchievementHelper::SyncAchievements([self] {
        Achievements* window = self.Get();
        if (!window) return;
        if (engine::GameObject* loading = window->Loading.Get()) loading->SetActive(false);
        window->_ready = true;
        window->Fill();
    });
}

void Achievements::DisableWindow() {
    engine::Ref<engine::GameObject> self = gameObject();
    // The object is switched off when the shrink has ended; doing it at once would hide the
    // animation.
    engine::Tweens::DOScale(transform(), 0.0f, GROW).OnComplete([self] {
        if (engine::GameObject* o = self.Get()) o->SetActive(false);
    });
}

// Wraps from the last page to the first. Before the first answer just the page number moves, and
// the callback's Fill then draws that page.
void Achievements::NextPage() {
    _page = (_page + 1) % Pages();
    if (_ready) Fill();
}

void Achievements::PreviousPage() {
    // Adding Pages() - 1 instead of subtracting 1 keeps the left side from going negative: page 0
    // of 3 gives (0 + 2) % 3 = 2.
    _page = (_page + Pages() - 1) % Pages();
    if (_ready) Fill();
}

void Achievements::Fill() {
    engine::GameObject* holder = RowHolder.Get();
    if (!holder || !RowTemplate) return;
    // A copy of the list, so destroying the children can't disturb the loop over it.
    const std::vector<engine::Transform*> old = holder->transform().children();
    for (engine::Transform* child : old) engine::Destroy(child->gameObject());
    // In ascending type order, as the catalogue keeps them.
    const std::vector<AchievementObject>& all = AchievementCatalog::All();
    for (int slot = 0; slot < ROWS_PER_PAGE; ++slot) {
        // With _page 2, slot 3 is index 2 * 8 + 3 = 19; a short last page ends the loop early.
        const size_t index = static_cast<size_t>(_page * ROWS_PER_PAGE + slot);
        if (index >= all.size()) break;
        if (AchievementDisplay* row = RowTemplate(slot, all[index])) {
            row->Achievement = all[index];
            row->Init();
        }
    }
    SetText(PageText, std::to_string(_page + 1) + " / " + std::to_string(Pages()));
}

// ---- the leaderboards ------------------------------------------------------------------------

std::string LeaderboardsView::TopLines(const std::vector<LeaderboardEntry>& entries) {
    if (entries.empty()) return "No scores yet.";
    std::string text;
    for (const LeaderboardEntry& e : entries) {
        // The break goes before each line but the first, so the text doesn't end in an empty line.
        if (!text.empty()) text += "\n";
        text += std::to_string(e.Rank) + ".  " + e.Player + "  " + std::to_string(e.Score);
    }
    return text;
}

std::string LeaderboardsView::PlayerLine(const PlayerScore& score) {
    // A missing score and a missing rank are separate cases: a score of 120 without a rank reads
    // "You: rank -, score 120".
    if (!score.Score) return "You have no score here yet.";
    return "You: rank " + (score.Rank ? std::to_string(*score.Rank) : std::string("-")) + ", score " + std::to_string(*score.Score);
}

void LeaderboardsView::Show() {
    if (!engine::Device::IsReachable() || !BackendHelper::Online) {
        ToggleBoolAnimator::FadePanel(OfflineMessage.Get(), true, ToggleBoolAnimator::PANEL_FADE);
        return;
    }
    gameObject()->SetActive(true);
    ShowBoard(_board);
}

void LeaderboardsView::Hide() { gameObject()->SetActive(false); }

void LeaderboardsView::ShowBoard(int index) {
    const std::vector<std::string>& boards = GameServices::Boards();
    // An index out of range falls to the nearest board: with four boards, 9 becomes 3 and -1
    // becomes 0.
    _board = std::clamp(index, 0, static_cast<int>(boards.size()) - 1);
    const std::string board = boards[static_cast<size_t>(_board)];
    // The number this call's answers carry. If one board asks as 1 and the next as 2, a late
    // answer to 1 finds _asked at 2 and is dropped.
    const int asked = ++_asked;
    SetText(BoardName, board);
    SetText(TopText, "Loading...");
    SetText(PlayerText, "");
    SetText(AroundText, "");
    engine::Ref<LeaderboardsView> self = this;
    auto current = [self, asked]() -> LeaderboardsView* {
        LeaderboardsView* view = self.Get();
        return view && view->_asked == asked ? view : nullptr;
    };
    GameServices::LoadTopScores(board, TOP, [current](std::optional<std::vector<LeaderboardEntry>> top) {
        if (LeaderboardsView* v = current()) SetText(v->TopText, top ? TopLines(*top) : "The board could not be loaded.");
    });
    GameServices::LoadPlayerScore(board, [current](std::optional<PlayerScore> score) {
        // A failed load leaves the line blank, unlike a loaded answer without a score, which
        // PlayerLine puts into words.
        if (LeaderboardsView* v = current()) SetText(v->PlayerText, score ? PlayerLine(*score) : "");
    });
    GameServices::LoadScoresAround(board, AROUND, [current](std::optional<std::vector<LeaderboardEntry>> around) {
        LeaderboardsView* v = current();
        // The heading appears only with entries under it; a failed or empty answer leaves the text
        // blank.
        if (v && around && !around->empty()) SetText(v->AroundText, "Around you:\n" + TopLines(*around));
    });
}

} // namespace game
