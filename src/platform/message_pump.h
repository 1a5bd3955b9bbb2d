#pragma once
// Letting the event loop run from core code, without including Qt.

// Lets pending posted messages and paint events run while user input waits, as long operations
// on the one thread must.
void ProcessPendingMessages();
// Delivers the pending posted messages now (tests and modal loops).
void DrainPostedMessages();
