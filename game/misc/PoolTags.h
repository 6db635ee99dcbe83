/*
 * Gathers the tag strings in one place as compile-time constants, with no state or code of its
 * own. The text is what identifies a tag, and it can't be derived from the constant's name: some
 * values keep the Effect ending and others drop it. No two values are equal.
 */
#pragma once
// Engine tags of the pooled templates; each names one entry of the effect pool.

namespace game {

struct PoolTags {
    static constexpr const char* MELEE_HIT_EFFECT = "MeleeHit";
    // The value keeps its ending here, unlike "MeleeHit" above; changing it changes the tag
    // itself.
    static constexpr const char* FIRE_DEATH_EFFECT = "FireDeathEffect";
    static constexpr const char* LIGHTNING_LAND = "LightningLand";
    static constexpr const char* LEAP_LAND_EFFECT = "LeapLand";
    // Also the start of "SpearRecall", so tags have to be compared whole, by content: == on two
    // const char* compares addresses.
    static constexpr const char* SPEAR_EFFECT = "Spear";
    static constexpr const char* DISPLAY_SPEAR_EFFECT = "DisplaySpear";
    static constexpr const char* ICEMAGE_RECALL_EFFECT = "IceMageRecall";
    static constexpr const char* AVENGERS_SHIELD_EFFECT = "AvengersShield";
    static constexpr const char* SKELETON_MISSILE_EFFECT = "SkeletonMissile";
    static constexpr const char* SKELETON_MISSILE_EXPLOSION_EFFECT = "SkeletonMissileExplosion";
    static constexpr const char* DEMON_VANISH_EFFECT = "DemonVanish";
    static constexpr const char* DEMON_ARROW_EFFECT = "DemonArrow";
    // "Bomb" likewise begins "BombExplosion", a separate tag.
    static constexpr const char* ORK_BOMB_TEMPLATE = "Bomb";
    static constexpr const char* ORK_BOMB_EXPLOSION_EFFECT = "BombExplosion";
    static constexpr const char* WIND_CIRCLE_EFFECT = "WindCircle";
    static constexpr const char* GENERIC_DEATH_EFFECT = "GenericDeathEffect";
    static constexpr const char* HEAL_EFFECT = "Heal";
    static constexpr const char* SPEAR_RECALL_EFFECT = "SpearRecall";
    static constexpr const char* JUDGMENT_EFFECT = "Judgment";
    static constexpr const char* JUDGMENT_IMPACT_EFFECT = "JudgmentImpact";
    static constexpr const char* LAVA_FLARE_EFFECT = "LavaFlare";
    static constexpr const char* SMOKE_BURST_EFFECT = "SmokeBurst";
    static constexpr const char* TOME_ACTIVATOR_EFFECT = "TomeActivator";
    static constexpr const char* AD_UNLOCKED_EFFECT = "AdUnlocked";
    static constexpr const char* PORTAL_ACTIVATE = "PortalActivate";
};

} // namespace game
