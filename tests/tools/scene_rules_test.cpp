// The scene's rules: data/scene.png keeps them, and each is broken, or not, by the one pixel
// that shows where it ends.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "picture_format.hpp"
#include "scene_rules.hpp"
#include "scene_sheet.hpp"

namespace velvetreel::picture {
namespace {

std::vector<std::string> broken_lines(const Picture& scene) {
    std::vector<std::string> lines;
    for (const RuleBreak& broken : broken_rules(scene))
        lines.push_back(describe(broken));
    return lines;
}

TEST(SceneRules, TheCommittedSceneKeepsEveryRule) {
    const Picture scene = read_png(std::filesystem::path(VELVETREEL_DATA_DIR) / "scene.png");
    EXPECT_EQ(broken_lines(scene), std::vector<std::string>{});
}

// A black picture keeps every rule; each case paints a few pixels on one.
TEST(SceneRules, EachRuleIsBrokenExactlyWhereItsPlaceEnds) {
    using Pixels = std::vector<std::tuple<int, int, int>>;
    struct Case {
        const char* name;
        Pixels pixels;
        std::vector<std::string> broken;
    };
    const std::string stars = "the star band (115, 78)-(315, 114): ";
    const std::string flame = "the flame box (146, 71)-(170, 79): ";
    const std::string smoke = "the smoke's path (139, 53)-(160, 79): ";
    const std::string rest = "the performer at rest: ";
    const std::string closing = "the closing figure's strip (69, 77)-(112, 101): ";
    const std::vector<Case> cases = {
        {"black everywhere", {}, {}},
        // The performer's places against the frames on the sheet.
        {"the painted eyes differ from eyes open",
         {{85, 80, 15}},
         {rest + "eyes open at (83, 77)-(93, 83): (85, 80) is attribute 15, the frame has 0"}},
        {"the painted eyes are eyes open", {{85, 80, 15}, {111, 18, 15}}, {}},
        {"eyes shut, not a resting frame, differs", {{231, 18, 15}}, {}},
        {"foot 2 differs from the painted foot",
         {{265, 21, 4}},
         {rest + "foot 2 at (109, 119)-(130, 132): (109, 119) is attribute 0, the frame has 4"}},
        // A star's cross: three pixels out along the row and the column, nothing on diagonals.
        {"beside a star",
         {{200, 100, 15}, {202, 100, 6}},
         {stars + "(200, 100) is attribute 15, a star here (1, 3, 9 and 15 are stars in this "
                  "band), with attribute 6 at (202, 100) on its cross"}},
        {"three rows above a star",
         {{200, 100, 15}, {200, 97, 6}},
         {stars + "(200, 100) is attribute 15, a star here (1, 3, 9 and 15 are stars in this "
                  "band), with attribute 6 at (200, 97) on its cross"}},
        {"four pixels from a star", {{200, 100, 15}, {204, 100, 6}, {200, 104, 6}}, {}},
        {"diagonal to a star", {{200, 100, 15}, {201, 101, 6}}, {}},
        {"stars beside stars", {{200, 100, 9}, {201, 100, 3}, {200, 98, 1}}, {}},
        {"a cross reaching past the band",
         {{115, 78, 1}, {112, 78, 6}},
         {stars + "(115, 78) is attribute 1, a star here (1, 3, 9 and 15 are stars in this "
                  "band), with attribute 6 at (112, 78) on its cross"}},
        {"a star attribute left of the band", {{60, 100, 15}, {61, 100, 6}}, {}},
        {"the caption, once put, on a star's cross",
         {{216, 90, 15}, {219, 90, 6}},
         {stars + "(216, 90) is attribute 15, a star here (1, 3, 9 and 15 are stars in this "
                  "band), with attribute 6 at (219, 90) on its cross with caption put"}},
        // The flame box, its flame and the wax it burns.
        {"in the flame box", {{150, 72, 6}}, {flame + "(150, 72) is attribute 6, not black"}},
        {"the first flame", {{147, 71, 14}, {148, 74, 12}}, {}},
        {"the wax", {{146, 76, 7}, {149, 79, 8}}, {}},
        {"right of the wax", {{150, 77, 7}}, {flame + "(150, 77) is attribute 7, not black"}},
        {"above the wax", {{146, 75, 7}}, {flame + "(146, 75) is attribute 7, not black"}},
        {"the box's far corner", {{170, 79, 6}}, {flame + "(170, 79) is attribute 6, not black"}},
        {"beside the box", {{171, 79, 6}, {146, 80, 7}}, {}},
        // The smoke's path, outside the flame box.
        {"the path's top corner", {{139, 53, 5}}, {smoke + "(139, 53) is attribute 5, not black"}},
        {"left of the flame box", {{145, 79, 5}}, {smoke + "(145, 79) is attribute 5, not black"}},
        {"beside the path", {{138, 60, 5}, {161, 60, 5}, {150, 52, 5}}, {}},
        // Round the strip the closing titles clear: lit beside it is a black box on the wall. A
        // pixel in the hands' place is painted on the frame too, to keep the performer at rest.
        {"left of the strip",
         {{68, 90, 7}},
         {closing + "(68, 90) is attribute 7, not black, 5 or 13"}},
        {"above the strip",
         {{112, 76, 8}},
         {closing + "(112, 76) is attribute 8, not black, 5 or 13"}},
        {"right of the strip",
         {{113, 85, 7}},
         {closing + "(113, 85) is attribute 7, not black, 5 or 13"}},
        {"under a step of the strip",
         {{105, 101, 7}, {131, 45, 7}},
         {closing + "(105, 101) is attribute 7, not black, 5 or 13"}},
        {"the room light beside the strip", {{68, 90, 5}, {113, 88, 13}}, {}},
        {"inside the strip, and a corner off it",
         {{72, 80, 7}, {68, 76, 7}, {113, 99, 7}, {139, 43, 7}},
         {}},
        {"beside the strip, under the figure", {{104, 102, 7}, {130, 46, 7}, {68, 102, 7}}, {}},
        // Every rule at once: each named once, in order.
        {"all five",
         {{85, 80, 15},
          {86, 80, 15},
          {200, 100, 15},
          {202, 100, 6},
          {150, 72, 6},
          {151, 72, 6},
          {139, 53, 5},
          {68, 80, 7}},
         {rest + "eyes open at (83, 77)-(93, 83): (85, 80) is attribute 15, the frame has 0",
          stars + "(200, 100) is attribute 15, a star here (1, 3, 9 and 15 are stars in this "
                  "band), with attribute 6 at (202, 100) on its cross",
          flame + "(150, 72) is attribute 6, not black",
          smoke + "(139, 53) is attribute 5, not black",
          closing + "(68, 80) is attribute 7, not black, 5 or 13"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Picture scene;
        for (const auto& [x, y, attribute] : c.pixels)
            scene.at(x, y) = static_cast<std::uint8_t>(attribute);
        EXPECT_EQ(broken_lines(scene), c.broken);
    }
}

// The template is a guide to paint over, not a scene: its outlines lie where the show draws.
TEST(SceneRules, TheBlankTemplateBreaksTheRulesOfThePlacesItOutlines) {
    std::vector<std::string> names;
    for (const RuleBreak& broken : broken_rules(blank_template()))
        names.push_back(broken.rule->name);
    EXPECT_EQ(names, (std::vector<std::string>{"the performer at rest", "the flame box",
                                               "the smoke's path", "the closing figure"}));
}

}  // namespace
}  // namespace velvetreel::picture
