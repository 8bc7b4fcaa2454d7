#pragma once

class KelRamPara;

// Shared by the apply and factory-restore commands.
namespace LedSetup {
// Whether any of the canvas words (1376, 1378, 1380) differs from the shadow.
bool canvasChanged(const KelRamPara& ram);
// Asks the sending-card thread to set the LED screen up again, when unit 1
// is running.
void requestIfRunning();
}  // namespace LedSetup
