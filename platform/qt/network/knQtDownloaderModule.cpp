// The entry of the network module (trendknot-network.so): the program opens
// it when its first download starts (platform/qt/knDeferredDownloader.h).
#include "platform/qt/network/knQtDownloader.h"

extern "C" __attribute__((visibility("default"))) knDownloader* knCreateQtDownloader() {
  return new knQtDownloader();
}
