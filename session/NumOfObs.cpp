#include "session/NumOfObs.h"
