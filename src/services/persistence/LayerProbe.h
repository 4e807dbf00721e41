#pragma once
#include "services/pages/LayerProbe.h"
