#pragma once
// Where an element goes back into the pending queue: a position, or a placement percentage from its start.
#include <cstdint>
#include <string>

// The placement of position p in a pending queue of size s (with the element in it), as the whole
// percentage the dialog shows (halves to even).
std::int32_t PendingPlacement(std::int32_t position, std::int32_t size);
// The position of placement x (halves to even).
std::int32_t PendingPosition(double placement, std::int32_t size);

// The queue's size once the element is in it, and the position proposed: its present place, the end
// when it is absent or first.
void ProposePendingPosition(std::int32_t element, std::int32_t& size, std::int32_t& position);

// The check of the dialog's OK: false (after "Error in provided data") when a field is out of range;
// otherwise position takes the typed position (after the discrepancy message when the fields disagree).
bool AcceptPendingFields(const std::string& positionText, const std::string& placementText, std::int32_t size,
                         std::int32_t& position);
