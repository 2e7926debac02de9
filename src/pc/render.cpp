#include "pc/render.hpp"
