#pragma once

// The former name of the alerts hook, for the files that still include it.
#include "link/UserAlerts.h"
