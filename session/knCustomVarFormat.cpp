#include "session/knCustomVarFormat.h"
