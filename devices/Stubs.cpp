// STUBS: placeholders so the public headers link while the implementations are written.
// Every function here returns a failure; none of it is the finished behaviour.
#include "devices/BillValidator.h"
#include "devices/CoinAcceptor.h"
#include "devices/DeviceNames.h"
#include "devices/Hopper.h"
#include "devices/PayoutJob.h"
#include "devices/Totals.h"
