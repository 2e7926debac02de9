#include "flow/text_screen.hpp"
