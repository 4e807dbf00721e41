#pragma once
#include "stores/BrowserStore.h"
#include "web/WebPageScripts.h"
#include <gtk/gtk.h>
