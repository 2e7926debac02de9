#include "flow/random.hpp"
