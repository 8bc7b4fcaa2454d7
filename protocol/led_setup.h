#pragma once

class ParamImage;

// Shared by the apply and factory-restore commands.
namespace LedSetup {
// Whether the canvas words (splice mode, LED width and height) of `image`
// differ from those the scaler last applied.
bool canvasChanged(const ParamImage& image, const ParamImage& applied);
// Asks the sending-card thread to blank the LED screen for a new canvas, when
// unit 1's output is running.
void requestIfRunning();
}  // namespace LedSetup
