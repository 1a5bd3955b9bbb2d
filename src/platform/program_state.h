#pragma once
// Puts the platform's program-wide state back as it was at start: the system clock and random source.
void ResetPlatformState();
