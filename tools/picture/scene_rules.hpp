// The rules a scene must keep so that the show draws over it cleanly: what lies at the
// performer's places, round the stars, in the flame box, on the smoke's path and round the strip
// the closing titles clear. The painter keeps them, `to-planes` checks every scene against them
// and a test holds data/scene.png to them.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "picture_format.hpp"

namespace velvetreel::picture {

struct SceneRule {
    std::string name;
    std::string text;  // what the rule asks, and why, for --help and the manual page
};

// Every rule, in the order they are checked.
std::span<const SceneRule> scene_rules();

struct RuleBreak {
    const SceneRule* rule;
    std::string place;  // where the rule holds: "the flame box (146, 71)-(170, 79)"
    std::string found;  // the first pixel that breaks it and what it holds
};

// One line: "the flame box (146, 71)-(170, 79): (150, 72) is attribute 6, not black".
std::string describe(const RuleBreak& broken);

// The rules `scene` breaks, each at most once, named with its first offending pixel.
std::vector<RuleBreak> broken_rules(const Picture& scene);

// The scene as the show has it once the sprites are cut: the sheet, the banner and the caption
// cleared to black.
Picture scene_after_cut(const Picture& scene);

}  // namespace velvetreel::picture
