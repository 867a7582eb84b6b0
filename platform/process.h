#pragma once
// What the tools and tests need of the operating system's process and file layers, the same
// on every system: terminals, the environment, folders, CPU time, and a program fed through
// a pipe (the video encoder).
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

// True when the stream goes to a terminal or console, not to a file or a pipe.
bool streamIsTerminal(std::FILE* stream);

// Sets a variable in this process's environment, for the libraries and programs it starts.
void setProcessEnvironment(const char* name, const char* value);

bool pathExists(const std::string& path);
// True when a file can be made in the folder.
bool folderWritable(const std::string& folder);
// A new empty folder under `parent` (which ends with a separator, or is ""), named `prefix`
// and a unique suffix; "" when none could be made.
std::string makeUniqueFolder(const std::string& parent, const std::string& prefix);

// CPU time this process has used so far, user and system together, in seconds.
double processCpuSeconds();

// The program of that name (without ".exe") that a search of PATH finds, or "".
std::string findProgramOnPath(const std::string& name);

// A program started with its standard input fed through a pipe; its other streams are ours.
struct ChildProcess;  // opaque
// args[0] is the program's full name. Null when it cannot be started (errno says why).
ChildProcess* startWithInputPipe(const std::vector<std::string>& args);
// False once the program has stopped reading.
bool writeToChild(ChildProcess* child, const void* bytes, size_t size);
// Closes the pipe, waits for the program to end and frees `child`; true when it ended with
// status 0.
bool finishChild(ChildProcess* child);
