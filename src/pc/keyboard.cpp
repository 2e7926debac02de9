#include "pc/keyboard.hpp"
