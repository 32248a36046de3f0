#pragma once
// KnLock: scoped holder of a KnMutex. Construction locks the mutex (blocking
// until it is free), destruction unlocks it. Used as a local object.
// Borrows the mutex, which must outlive the lock. Not copyable: a copy would
// unlock the mutex twice.

class KnMutex;

class KnLock {
 public:
  explicit KnLock(KnMutex& mutex);
  explicit KnLock(KnMutex* pMutex);  // must not be null
  ~KnLock();
  KnLock(const KnLock&) = delete;
  KnLock& operator=(const KnLock&) = delete;

 private:
  KnMutex* pMutex_;
};
