#pragma once
// Links and files that components hand to the desktop. Addresses that hold one of the collection's own
// link keys are the element window's; web and mail addresses and plain documents open at once; anything
// that could start a program (executables, launchers, scripts, unknown schemes) opens only after the
// user agreed, and a program is started with an argument list, never through a shell.
#include <functional>
#include <string>

// The address holds one of the keys "KorvantisElementNo=(", "KorvantisElementTitle=(",
// "KorvantisRegistryMember=(", "KorvantisSlotFile=(".
bool IsCollectionLink(const std::string& address);
// An address that could start a program when the desktop opens it.
bool CouldStartProgram(const std::string& address);
// Opens an outside address by the policy above; true when it was handed to the desktop.
bool OpenExternalLink(const std::string& address);
// Runs the program or script file of a Script or Binary component after asking; true when started.
bool StartProgramFile(const std::string& file);

// Starts a program file without arguments; tests replace it. True when started.
extern std::function<bool(const std::string& program)> ProgramStarter;
