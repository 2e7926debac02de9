#include "pc/video.hpp"
