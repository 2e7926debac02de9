#include "pc/operation_costs.hpp"
