#pragma once
// The preview of a collection before it is opened, shown in a text box in the colours of its state.
#include <string>

class QTextEdit;

// Fills the box with the preview of the collection at path, in its colours; false when the collection
// cannot be opened as it is (in use, not found, incomplete or not writable). After a reported failure the
// box keeps what it showed.
bool ShowCollectionPreview(const std::string& path, QTextEdit& edit);
