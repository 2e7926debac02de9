#include "input/keys.hpp"
