#pragma once
// How many times queues of this process wrote (or deleted) the file of each name, so that a queue kept
// loaded between uses can tell that no other queue wrote its file meanwhile without asking the system.
#include <cstdint>
#include <string>

// The writes of the file fileName (as the queues name it) so far; 0 when none.
std::uint64_t QueueFileWrites(const std::string& fileName);
