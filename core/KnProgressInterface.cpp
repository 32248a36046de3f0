#include "core/KnProgressInterface.h"

KnProgressInterface::~KnProgressInterface() = default;

const KnProgressInterface* KnProgressInterface::GetInterface() const { return this; }

KnProgressInterface* KnProgressInterface::GetInterface() { return this; }

void KnProgressInterface::SetRange(int32_t iMinimum, int32_t iMaximum) {
  // A range moved wholly above the current maximum needs its new maximum
  // first, or a checking setter would refuse the new minimum.
  if (iMinimum >= GetMaximum()) {
    SetMaximum(iMaximum);
    SetMinimum(iMinimum);
  } else {
    SetMinimum(iMinimum);
    SetMaximum(iMaximum);
  }
}

void KnProgressInterface::SetSubrange(int32_t iMinimum, int32_t iMaximum) {
  if (iMinimum >= GetSubrangeMaximum()) {
    SetSubrangeMaximum(iMaximum);
    SetSubrangeMinimum(iMinimum);
  } else {
    SetSubrangeMinimum(iMinimum);
    SetSubrangeMaximum(iMaximum);
  }
}
