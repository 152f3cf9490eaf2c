#pragma once

// The shared peer harness: real peers on 127.0.0.1 for integration tests, each on free
// ports and in private folders, each stopped by process id when its object dies.
// See tests/harness/README.md.

#include "ChildProcess.h"
#include "HostileMqttBroker.h"
#include "MqttBroker.h"
#include "MqttFlood.h"
#include "PeerUtil.h"
#include "PulseServer.h"
#include "RoomService.h"
#include "RtmpServer.h"
#include "TempDir.h"
#include "XvfbServer.h"
