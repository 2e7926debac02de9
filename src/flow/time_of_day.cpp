#include "flow/time_of_day.hpp"
