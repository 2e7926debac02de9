#include "display/run_time_error.hpp"
