/*
 * Holds the string constants that tie a sound's recipe to the code that plays it. A recipe or song
 * copies its constant into its name, the clip is found under that text, and the prefabs ask the
 * bank for it through the same constant. Changing a value here therefore changes both ends
 * together. The values must differ from each other, because the bank throws on two clips with one
 * name. The order of the lines has no effect on lookup.
 */
#pragma once
// The name of every sound the game plays. A clip is named after its use: the audio manager's
// repeat guard goes by name, so two uses that must not swallow each other need two names.
#include <array>
#include <string_view>

namespace game::sounds {

// Hero
inline constexpr std::string_view HERO_HOP = "hero_hop";
// The numbered names are variants of one sound: 1, 2 and 3 are made by the same recipe function
// with variant 0, 1 and 2.
inline constexpr std::string_view HERO_STRIKE_1 = "hero_strike_1";
inline constexpr std::string_view HERO_STRIKE_2 = "hero_strike_2";
inline constexpr std::string_view HERO_STRIKE_3 = "hero_strike_3";
inline constexpr std::string_view HERO_BLOCK = "hero_block";
inline constexpr std::string_view SPEAR_THROW = "spear_throw";
inline constexpr std::string_view SPEAR_DISRUPTIVE = "spear_disruptive";
inline constexpr std::string_view SHIELD_KICK = "shield_kick";
inline constexpr std::string_view TELEPORT = "teleport";
inline constexpr std::string_view SPEAR_RECALL = "spear_recall";
inline constexpr std::string_view JUDGMENT_BEAM = "judgment_beam";

// Monsters
inline constexpr std::string_view MONSTER_LAND = "monster_land";
inline constexpr std::string_view MINOTAUR_ATTACK = "minotaur_attack";
inline constexpr std::string_view MINOTAUR_HIT_1 = "minotaur_hit_1";
inline constexpr std::string_view MINOTAUR_HIT_2 = "minotaur_hit_2";
// Numbered like the strikes; a higher number gives a lower and longer bellow.
inline constexpr std::string_view MINOTAUR_DEATH_1 = "minotaur_death_1";
inline constexpr std::string_view MINOTAUR_DEATH_2 = "minotaur_death_2";
inline constexpr std::string_view MINOTAUR_DEATH_3 = "minotaur_death_3";
inline constexpr std::string_view SKELETON_ATTACK = "skeleton_attack";
inline constexpr std::string_view SKELETON_MISSILE_HIT = "skeleton_missile_hit";
inline constexpr std::string_view DEMON_SHOOT = "demon_shoot";
inline constexpr std::string_view DEMON_ARROW_HIT = "demon_arrow_hit";
inline constexpr std::string_view DEMON_BURN = "demon_burn";
inline constexpr std::string_view ORK_THROW = "ork_throw";
inline constexpr std::string_view BOMB_BLAST = "bomb_blast";

// Board
inline constexpr std::string_view LAVA_SIZZLE = "lava_sizzle";

// Rewards
inline constexpr std::string_view GOLD_CHINK = "gold_chink";
inline constexpr std::string_view VICTORY_JINGLE = "victory_jingle";
inline constexpr std::string_view LESSER_VICTORY_JINGLE = "lesser_victory_jingle";
inline constexpr std::string_view KILL_STREAK = "kill_streak";
inline constexpr std::string_view SKILL_SELECTED = "skill_selected";

// Interface
inline constexpr std::string_view POPUP_OPEN = "popup_open";
// Its recipe is the opening sound with the pitches reversed.
inline constexpr std::string_view POPUP_CLOSE = "popup_close";
inline constexpr std::string_view BUTTON_CLICK = "button_click";
inline constexpr std::string_view DROPDOWN = "dropdown";
inline constexpr std::string_view DROPDOWN_IMPACT = "dropdown_impact";
inline constexpr std::string_view TRANSITION_OUT = "transition_out";
inline constexpr std::string_view TRANSITION_IN = "transition_in";
// Left and right steps have names of their own, so quick alternate steps are not taken for repeats
// of one sound.
inline constexpr std::string_view FOOTSTEP_LEFT = "footstep_left";
inline constexpr std::string_view FOOTSTEP_RIGHT = "footstep_right";
inline constexpr std::string_view LOGO_STING = "logo_sting";
inline constexpr std::string_view LOGO_GLINT = "logo_glint";
inline constexpr std::string_view RATE_STAR = "rate_star";
inline constexpr std::string_view WAR_EFFORT = "war_effort";

// Music
inline constexpr std::string_view MENU_THEME = "menu_theme";
// The two themes are songs, not effects: their names are set in MusicRecipes, and the bank adds
// them after the effects.
inline constexpr std::string_view GAME_THEME = "game_theme";

} // namespace game::sounds
