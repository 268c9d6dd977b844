// The one configuration object of the program, assigned by the main window.
#include "BrantisConfigInterfaces.h"

TBrantisConfigInterface *TheConfig = nullptr;
