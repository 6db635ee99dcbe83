#pragma once
// The data tables of the quest generator. The catalogue draws indices into these lists, so
// their content and order are part of every quest: change nothing here without accepting that
// every quest after the change becomes a different one.
#include <string>
#include <vector>

namespace game {

class QuestVariables {
public:
    QuestVariables();

    // 95 hand-made boards, each the ids of its lava cells. Some boards repeat others, a few list
    // a cell twice or list the exit 75 (never turned to lava); only membership counts.
    std::vector<std::vector<int>> Layouts;

    // Words of quest names: "The <Names3> of <Names1>", "The <Names2> <Names3>", and made-up
    // words from Names4 + Names5 + Names6 + (Names7 or Names8). The empty entries of Names4 and
    // Names6 let a made-up word start with a vowel or skip its middle consonant.
    std::vector<std::string> Names1;
    std::vector<std::string> Names2;
    std::vector<std::string> Names3;
    std::vector<std::string> Names4;
    std::vector<std::string> Names5;
    std::vector<std::string> Names6;
    std::vector<std::string> Names7;
    std::vector<std::string> Names8;
};

} // namespace game
