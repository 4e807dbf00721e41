#pragma once
#include "services/persistence/ChangeLog.h"
