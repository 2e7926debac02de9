#include "flow/notice.hpp"

namespace velvetreel::flow {
std::string notice_text() { return {}; }
void show_notice(Program&) {}
}  // namespace velvetreel::flow
