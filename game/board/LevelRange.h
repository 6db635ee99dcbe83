#pragma once

namespace game {

// The bands of level numbers that share a pool of lava layouts.
enum class LevelRange : int {
    Tutorials = 0,
    OneToFive = 1,
    SixToTen = 2,
    ElevenToFifteen = 3,
    SixteenToTwenty = 4,
    TwentyAndUp = 5,
    Debug = 6,
};

} // namespace game
