/*
 * Ties the screen, text and keys to one machine and turns its attention calls into quick exits,
 * staying registered as handler until destruction.
 */
#include "program/program.hpp"

#include "program/exits.hpp"

namespace velvetreel::program {

Program::Program(pc::Machine& machine_, ProgramConfig config_)
    : machine(machine_),
      config(std::move(config_)),
      screen(machine_),
      text(machine_),
      keys(machine_) {
    machine.set_attention_handler(this);
}

Program::~Program() {
    machine.set_attention_handler(nullptr);
}

void Program::attend(pc::Machine& m) {
    if (leaving) return;
    if (m.quit_requested()) quick_exit(*this);
    // During a fault screen the trapped key is left pending, not taken.
    if (m.trapped_key_pending() && m.key_trap_armed() && !handling_fault) {
        m.take_trapped_key();
        quick_exit(*this);
    }
}

}  // namespace velvetreel::program
