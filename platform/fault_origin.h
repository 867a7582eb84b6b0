#pragma once
// Whose code a fault happened in, told by the address of the instruction that faulted. Short of
// memory a system library the demo calls into (the GL driver while it compiles its code for the
// first frames, the window system's library) can follow a null pointer from an allocation it did
// not check: that is the system giving up, and the demo ends as when it refuses. A fault in the
// demo's own code is a fault of ours and must end as one, by its signal or the sanitizers' report.

// The SDL backend's guard asks it (platform/posix/); the Windows backend guards nothing.
enum class FaultOrigin { Ours, SystemLibrary };

// SystemLibrary when the address lies in a loaded library other than the one that holds the
// demo's own code (the program itself: the core is linked into it) and other than a sanitizer
// runtime (its checks read the memory our own calls name); Ours for an address in the program,
// in no loaded object (null, unmapped, or memory no library was loaded from), or whose object
// cannot be told. Called from a fault's signal handler: it reads the kernel's list of the
// process's mappings and nothing else, allocates nothing and takes no lock.
FaultOrigin faultOriginOf(const void* instruction);
