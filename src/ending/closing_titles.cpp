#include "ending/closing_titles.hpp"

#include "flow/exits.hpp"

namespace velvetreel::ending {
int centred_column(int) { return 1; }
void print_centred(flow::Program&, std::string_view) {}
void play_closing_titles(flow::Program& program) { flow::quick_exit(program); }
}  // namespace velvetreel::ending
