/*
 * Ties a mutex's locked state to the lifetime of a local object.
 */
#include "core/KnLock.h"

#include <cassert>

#include "core/KnMutex.h"

KnLock::KnLock(KnMutex& mutex) : pMutex_(&mutex) { pMutex_->Lock(); }

KnLock::KnLock(KnMutex* pMutex) : pMutex_(pMutex) {
  assert(pMutex_ != nullptr);
  pMutex_->Lock();
}

KnLock::~KnLock() { pMutex_->Unlock(); }
