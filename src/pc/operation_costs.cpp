/*
 * Divides the operation costs by a speed multiplier, so 2 halves the emulated time.
 */
#include "pc/operation_costs.hpp"

#include <algorithm>
#include <cmath>

namespace velvetreel::pc {

OperationCosts scaled_costs(double multiplier) {
    // Written as a negation so that NaN also falls back to 1.
    if (!(multiplier > 0.0) || !std::isfinite(multiplier)) multiplier = 1.0;
    OperationCosts costs;
    auto scale = [multiplier](std::int64_t& ns) {
        ns = std::max<std::int64_t>(1, std::llround(static_cast<double>(ns) / multiplier));
    };
    // A cost added to OperationCosts must be listed here too, or it stays unscaled.
    for (std::int64_t* cost :
         {&costs.copy_page_ns, &costs.pixel_ns, &costs.box_ns, &costs.box_pixel_ns,
          &costs.sprite_ns, &costs.sprite_pixel_ns, &costs.palette_entry_ns, &costs.mode_switch_ns,
          &costs.clear_page_ns, &costs.glyph_ns, &costs.text_character_ns, &costs.text_clear_ns,
          &costs.key_read_ns, &costs.clock_read_ns, &costs.random_ns, &costs.plane_byte_ns,
          &costs.step_ns})
        scale(*cost);
    return costs;
}

}  // namespace velvetreel::pc
