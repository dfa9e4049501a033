// Where this run found the queue.
#pragma once

#include <string>

#include "registry/registry_settings.h"

struct RunState {
  char connectorRoot[kConnectorRootSize] = {};  // empty when the lookup failed
  std::string outboundQueueDirectory;           // the root and "\SMTP\Outgoing"
};

extern RunState g_run;
