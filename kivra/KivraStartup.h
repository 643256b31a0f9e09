#pragma once
// The start-up of qem-kivra after its window side: the router takes the core's objects and a
// configuration dispatcher (the core's child), wires everything, and the program is announced.

class KivraCore;
class KivraSignalRouter;

void wireKivraCore(KivraCore &core, KivraSignalRouter &router);
