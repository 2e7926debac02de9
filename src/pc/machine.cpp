#include "pc/machine.hpp"
