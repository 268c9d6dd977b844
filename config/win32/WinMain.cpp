// BrantisConfiguration for Windows: the main window over the one configuration object, run
// until OK or Cancel closes it. Each of the two programs links its own port layer.
#include "BrantisConfigMainLogic.h"
#include "BrantisConfigSystem.h"
#include "WinConfigForm.h"

#include <commctrl.h>
#include <memory>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    // The page control is one of the common controls.
    InitCommonControls();
    auto config = std::make_unique<TBrantisConfig>();
    TheConfig = config.get();
    int status = 0;
    {
        TWinConfigForm form(instance, CardPortsReachable());
        status = form.Run();
    }
    TheConfig = nullptr;
    return status;
}
