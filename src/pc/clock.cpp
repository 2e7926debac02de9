#include "pc/clock.hpp"
