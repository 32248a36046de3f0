/*
 * Defines the shared null progress object and its class's destructor.
 */
#include "core/KnNullProgress.h"

KnNullProgress::~KnNullProgress() = default;

constinit KnNullProgress gKnNullProgress;
