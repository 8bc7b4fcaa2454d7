#pragma once

// Whether a receiving-card recovery package is stored ("/data/rcvrecovery"
// holds at least one file): the advanced menu offers recovery only then.
bool rcvRecoveryFilesPresent();
