#include "pc/font.hpp"
