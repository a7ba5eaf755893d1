// The script classes of the application: what the start-up announces and the built-in
// "loadclass". The main header of the script-class library (tarvik_scriptclasses).
//
// The library sits above every service library: its classes reach devices, services, serial
// ports and windows for scripts. It finds them at run time (device manager, unit manager, the
// serial port manager installed here) rather than at announcement, so the classes can be
// announced at start-up step 4, before the services exist. Script classes live for the whole
// process; main thread only, except where a class says otherwise (the Comm completion).
#pragma once

namespace tarvik::links {
class TCommPortManager;
}

namespace tarvik::scriptclasses {

// Announces every class of the start-up table (announced_classes.cpp) in its order and adds
// "loadclass" to the System dictionary. The class-factory dictionary is process-wide, so only
// the first call announces; later calls (a second application in one test process) find the
// classes there and change nothing.
void AnnounceScriptClasses();

}  // namespace tarvik::scriptclasses
