#include "flow/program.hpp"
