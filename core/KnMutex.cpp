#include "core/KnMutex.h"
