#include "flow/exits.hpp"
